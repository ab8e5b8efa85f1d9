#!/usr/bin/env bash
# Writes the winget manifest of a release (the three files of a multi-file manifest, schema
# 1.6.0), for a pull request to the community repository: the installer's address and SHA-256,
# per-user scope, the silent (/S) and progress-only (/P) switches. ferramentas/publicar.sh runs it.
#
#   manifesto-winget.sh <release folder> <version> <base address> <installer file name> [time]
#
# -> <release folder>/winget/manifests/t/Tinlex/ravoQT/<version>/; the installer is read from
# the release folder, the release date is the time's (seconds since 1970; default: now).
# RAVOQT_LICENCA_WINGET sets the License field (default: Proprietary).
set -euo pipefail
uso="usage: manifesto-winget.sh <release folder> <version> <base address> <installer> [time]"
saida=${1:?$uso}
versao=${2:?$uso}
base=${3:?$uso}
nome_windows=${4:?$uso}
agora=${5:-$(date +%s)}
id_winget=Tinlex.ravoQT
winget="$saida/winget/manifests/t/Tinlex/ravoQT/$versao"
mkdir -p "$winget"
sha256=$(sha256sum "$saida/$nome_windows" | cut -d' ' -f1 | tr 'a-f' 'A-F')
cat >"$winget/$id_winget.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.version.1.6.0.schema.json
PackageIdentifier: $id_winget
PackageVersion: "$versao"
DefaultLocale: pt-PT
ManifestType: version
ManifestVersion: 1.6.0
YAML
cat >"$winget/$id_winget.installer.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.installer.1.6.0.schema.json
PackageIdentifier: $id_winget
PackageVersion: "$versao"
Platform:
  - Windows.Desktop
MinimumOSVersion: 10.0.17763.0
InstallerType: nullsoft
Scope: user
InstallModes:
  - interactive
  - silent
  - silentWithProgress
InstallerSwitches:
  Silent: /S
  SilentWithProgress: /P
UpgradeBehavior: install
ReleaseDate: $(date -u -d "@$agora" +%F)
Installers:
  - Architecture: x64
    InstallerUrl: $base/$nome_windows
    InstallerSha256: $sha256
ManifestType: installer
ManifestVersion: 1.6.0
YAML
cat >"$winget/$id_winget.locale.pt-PT.yaml" <<YAML
# yaml-language-server: \$schema=https://aka.ms/winget-manifest.defaultLocale.1.6.0.schema.json
PackageIdentifier: $id_winget
PackageVersion: "$versao"
PackageLocale: pt-PT
Publisher: Tinlex
PackageName: ravoQT
License: "${RAVOQT_LICENCA_WINGET:-Proprietary}"
ShortDescription: "ravoQT — copiar, transformar e exportar o que estiver selecionado"
Moniker: ravoqt
ManifestType: defaultLocale
ManifestVersion: 1.6.0
YAML

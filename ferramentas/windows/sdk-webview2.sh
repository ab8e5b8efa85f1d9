#!/usr/bin/env bash
# Microsoft's WebView2 SDK, the NuGet package Microsoft.Web.WebView2 at one pinned version,
# restored with the dotnet client into a folder of the build (never into the repository):
#
#   sdk-webview2.sh <folder>   -> <folder>/microsoft.web.webview2/<version>/build/native/...
#
# Prints the package's native folder (include/WebView2.h, x64/WebView2Loader.dll).
set -euo pipefail
versao=1.0.2903.40
pasta=${1:?usage: sdk-webview2.sh <folder>}
nativo="$pasta/microsoft.web.webview2/$versao/build/native"
if [ ! -f "$nativo/include/WebView2.h" ] || [ ! -f "$nativo/x64/WebView2Loader.dll" ]; then
  command -v dotnet >/dev/null || {
    echo "sdk-webview2: no dotnet on PATH. The Windows build restores Microsoft.Web.WebView2" \
      "$versao from NuGet with the dotnet client (Microsoft's .NET SDK, which Debian does not" \
      "ship): install it (README.md, \"The Windows program and its installer\")" >&2
    exit 1
  }
  projeto="$pasta/restauro"
  mkdir -p "$projeto"
  # A restore-only project: it names the package and nothing is ever built from it.
  cat >"$projeto/restauro.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="[$versao]" />
  </ItemGroup>
</Project>
PROJ
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$projeto/restauro.csproj" --packages "$pasta" --verbosity quiet >&2 || {
    echo "sdk-webview2: could not restore Microsoft.Web.WebView2 $versao from NuGet" >&2
    exit 1
  }
fi
[ -f "$nativo/include/WebView2.h" ] && [ -f "$nativo/x64/WebView2Loader.dll" ] || {
  echo "sdk-webview2: the package lacks include/WebView2.h or x64/WebView2Loader.dll" >&2
  exit 1
}
echo "$nativo"

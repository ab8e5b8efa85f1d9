#!/usr/bin/env python3
"""Checks the winget manifest `make release` writes: the three files of one package version
against the rules of the winget manifest schema 1.6.0 for every field they use (required
fields, types, patterns, enumerations, lengths; unknown fields refused), and against the
release itself: one identifier and version in all three, the installer's address under the
base and its SHA-256, per-user scope and the silent switches.

    winget_manifesto.py MANIFEST_FOLDER INSTALLER URL VERSION
"""
import hashlib
import os
import sys

import jsonschema
import yaml

identificador = {
    "type": "string",
    "maxLength": 128,
    "pattern": r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$',
}
versao = {"type": "string", "maxLength": 128, "pattern": r'^[^\\/:\*\?"<>\|\x01-\x1f]+$'}
local = {
    "type": "string",
    "maxLength": 20,
    "pattern": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
}
url = {"type": "string", "maxLength": 2048, "pattern": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$"}
interruptor = {"type": "string", "minLength": 1, "maxLength": 512}


def manifesto(tipo, proprios, obrigatorios):
    propriedades = {
        "PackageIdentifier": identificador,
        "PackageVersion": versao,
        "ManifestType": {"const": tipo},
        "ManifestVersion": {"type": "string", "pattern": r"^(0|[1-9][0-9]{0,3})(\.(0|[1-9][0-9]{0,3})){2}$"},
    }
    propriedades.update(proprios)
    return {
        "type": "object",
        "properties": propriedades,
        "required": ["PackageIdentifier", "PackageVersion", "ManifestType", "ManifestVersion"]
        + obrigatorios,
        "additionalProperties": False,
    }


esquemas = {
    "version": manifesto("version", {"DefaultLocale": local}, ["DefaultLocale"]),
    "installer": manifesto(
        "installer",
        {
            "Platform": {
                "type": "array",
                "items": {"enum": ["Windows.Desktop", "Windows.Universal"]},
                "maxItems": 2,
                "uniqueItems": True,
            },
            "MinimumOSVersion": {"type": "string", "pattern": r"^[0-9]{1,5}(\.[0-9]{1,5}){0,3}$"},
            "InstallerType": {
                "enum": ["msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn",
                         "pwa", "portable"]
            },
            "Scope": {"enum": ["user", "machine"]},
            "InstallModes": {
                "type": "array",
                "items": {"enum": ["interactive", "silent", "silentWithProgress"]},
                "maxItems": 3,
                "uniqueItems": True,
            },
            "InstallerSwitches": {
                "type": "object",
                "properties": {
                    k: interruptor
                    for k in ("Silent", "SilentWithProgress", "Interactive", "InstallLocation",
                              "Log", "Upgrade")
                },
                "additionalProperties": False,
            },
            "UpgradeBehavior": {"enum": ["install", "uninstallPrevious", "deny"]},
            "ReleaseDate": {"type": "string", "pattern": r"^\d{4}-\d\d-\d\d$"},
            "Installers": {
                "type": "array",
                "minItems": 1,
                "maxItems": 1024,
                "items": {
                    "type": "object",
                    "properties": {
                        "Architecture": {"enum": ["x86", "x64", "arm", "arm64", "neutral"]},
                        "InstallerUrl": url,
                        "InstallerSha256": {"type": "string", "pattern": r"^[A-Fa-f0-9]{64}$"},
                    },
                    "required": ["Architecture", "InstallerUrl", "InstallerSha256"],
                    "additionalProperties": False,
                },
            },
        },
        ["Installers"],
    ),
    "defaultLocale": manifesto(
        "defaultLocale",
        {
            "PackageLocale": local,
            "Publisher": {"type": "string", "minLength": 2, "maxLength": 256},
            "PackageName": {"type": "string", "minLength": 2, "maxLength": 256},
            "License": {"type": "string", "minLength": 3, "maxLength": 512},
            "ShortDescription": {"type": "string", "minLength": 3, "maxLength": 256},
            "Moniker": {"type": "string", "minLength": 1, "maxLength": 40, "pattern": r"^\S+$"},
        },
        ["PackageLocale", "Publisher", "PackageName", "License", "ShortDescription"],
    ),
}


def main():
    pasta, instalador, endereco, versao_esperada = sys.argv[1:]
    ficheiros = sorted(os.listdir(pasta))
    assert len(ficheiros) == 3, ficheiros
    lidos = {}
    for nome in ficheiros:
        with open(os.path.join(pasta, nome), encoding="utf-8") as f:
            # Every scalar as the text it is, as winget reads them (no dates, no numbers).
            documento = yaml.load(f, Loader=yaml.BaseLoader)
        tipo = documento.get("ManifestType")
        assert tipo in esquemas and tipo not in lidos, (nome, tipo)
        jsonschema.Draft202012Validator(esquemas[tipo]).validate(documento)
        lidos[tipo] = (nome, documento)
    identificadores = {d["PackageIdentifier"] for _, d in lidos.values()}
    versoes = {d["PackageVersion"] for _, d in lidos.values()}
    assert identificadores == {"Tinlex.ravoQT"} and versoes == {versao_esperada}, (identificadores, versoes)
    # The files' names are the ones the community repository expects.
    assert lidos["version"][0] == "Tinlex.ravoQT.yaml"
    assert lidos["installer"][0] == "Tinlex.ravoQT.installer.yaml"
    local_padrao = lidos["version"][1]["DefaultLocale"]
    assert lidos["defaultLocale"][0] == f"Tinlex.ravoQT.locale.{local_padrao}.yaml"
    assert lidos["defaultLocale"][1]["PackageLocale"] == local_padrao
    assert pasta.rstrip("/").endswith(f"manifests/t/Tinlex/ravoQT/{versao_esperada}"), pasta

    inst = lidos["installer"][1]
    assert inst["InstallerType"] == "nullsoft" and inst["Scope"] == "user"
    assert inst["InstallerSwitches"] == {"Silent": "/S", "SilentWithProgress": "/P"}
    (unico,) = inst["Installers"]
    with open(instalador, "rb") as f:
        sha = hashlib.sha256(f.read()).hexdigest()
    assert unico["InstallerSha256"].lower() == sha, "the SHA-256 is not the installer's"
    assert unico["InstallerUrl"] == endereco, unico["InstallerUrl"]
    assert unico["Architecture"] == "x64"
    print("winget manifest ok")


if __name__ == "__main__":
    main()

"""Writes the workbooks the import tests read, with real spreadsheet tools.

Usage: python3 gerar_livros.py FOLDER

- openpyxl.xlsx: written by openpyxl (inline strings, 0.1, booleans, a date, a formula
  without a cached value, a missing row, a second sheet).
- retocado.xlsx: the same workbook with its members rewritten by zipfile (deflated):
  the first listed sheet moved to sheet2.xml behind a relative target, a shared-strings
  part with rich-text and phonetic runs, cached formula values, an error value and
  a number in its full stored form.
- libreoffice.xlsx: a flat ODS converted by LibreOffice (shared strings, rich text,
  cached formula values); only when soffice is installed.
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

pasta = sys.argv[1]
os.makedirs(pasta, exist_ok=True)

livro = openpyxl.Workbook()
outra = livro.active
outra.title = "Outra"
outra["A1"] = "outra folha"
primeira = livro.create_sheet("Primeira", 0)
primeira["A1"] = "nome"
primeira["B1"] = 0.1
primeira["C1"] = True
primeira["D1"] = datetime.datetime(2024, 3, 1)
primeira["E1"] = False
primeira["A3"] = "=1+2"
primeira["C3"] = "x<y&z"
primeira["A4"] = "çãé € 😀"
primeira["B4"] = 12345678901
primeira["D4"] = -0.5
simples = os.path.join(pasta, "openpyxl.xlsx")
livro.save(simples)

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
PARTILHADAS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    f'<sst {NS} count="3" uniqueCount="3">'
    "<si><t>simples</t></si>"
    '<si><r><t xml:space="preserve">meio </t></r><r><rPr><b/></rPr><t>negrito</t></r>'
    '<r><t xml:space="preserve"> fim</t></r></si>'
    '<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si>'
    "</sst>"
)

with zipfile.ZipFile(simples) as origem:
    membros = {nome: origem.read(nome) for nome in origem.namelist()}

folha1 = membros.pop("xl/worksheets/sheet1.xml").decode()
folha2 = membros.pop("xl/worksheets/sheet2.xml").decode()
folha1 = folha1.replace("<f>1+2</f><v></v>", "<f>1+2</f><v>3</v>")
folha1 = folha1.replace(
    '<c r="C3" t="inlineStr"><is><t>x&lt;y&amp;z</t></is></c>',
    '<c r="B3" t="s"><v>1</v></c><c r="C3" t="inlineStr"><is><t>x&lt;y&amp;z</t></is></c>'
    '<c r="D3" t="s"><v>2</v></c><c r="E3" t="e"><v>#DIV/0!</v></c>',
)
folha1 = folha1.replace('<c r="D4" t="n"><v>-0.5</v></c>', '<c r="D4"><v>0.10000000000000001</v></c>')
assert "<v>3</v>" in folha1 and 'r="E3"' in folha1 and "0.10000000000000001" in folha1, folha1
membros["xl/worksheets/sheet2.xml"] = folha1.encode()
membros["xl/worksheets/sheet1.xml"] = folha2.encode()
membros["xl/sharedStrings.xml"] = PARTILHADAS.encode()
relacoes = membros["xl/_rels/workbook.xml.rels"].decode()
relacoes = relacoes.replace('Target="/xl/worksheets/sheet1.xml" Id="rId1"', 'Target="worksheets/sheet2.xml" Id="rId1"')
relacoes = relacoes.replace('Target="/xl/worksheets/sheet2.xml" Id="rId2"', 'Target="/xl/worksheets/sheet1.xml" Id="rId2"')
relacoes = relacoes.replace(
    "</Relationships>",
    '<Relationship Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"'
    ' Target="sharedStrings.xml" Id="rId9"/></Relationships>',
)
assert 'Target="worksheets/sheet2.xml" Id="rId1"' in relacoes, relacoes
membros["xl/_rels/workbook.xml.rels"] = relacoes.encode()
tipos = membros["[Content_Types].xml"].decode()
membros["[Content_Types].xml"] = tipos.replace(
    "</Types>",
    '<Override PartName="/xl/sharedStrings.xml" ContentType='
    '"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>',
).encode()
retocado = os.path.join(pasta, "retocado.xlsx")
with zipfile.ZipFile(retocado, "w", zipfile.ZIP_DEFLATED) as destino:
    for nome, dados in membros.items():
        destino.writestr(nome, dados)

# The touched-up workbook must still be one a spreadsheet library accepts.
verificado = openpyxl.load_workbook(retocado)
assert verificado.sheetnames[0] == "Primeira"
assert verificado["Primeira"]["B3"].value == "meio negrito fim"

FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Dados">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>Nome</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>meio <text:span text:style-name="T1">negrito</text:span> fim</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="0.1"><text:p>0.1</text:p></table:table-cell>
    <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2024-03-01"><text:p>2024-03-01</text:p></table:table-cell>
   </table:table-row>
   <table:table-row><table:table-cell table:number-columns-repeated="5"/></table:table-row>
   <table:table-row>
    <table:table-cell table:formula="of:=1+2" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>
    <table:table-cell table:formula="of:=&quot;a&quot;&amp;&quot;b&quot;" office:value-type="string" office:string-value="ab"><text:p>ab</text:p></table:table-cell>
    <table:table-cell/>
    <table:table-cell office:value-type="string"><text:p>x &lt;y&gt; &amp; "z"</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="-12.5"><text:p>-12.5</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Segunda"><table:table-row><table:table-cell office:value-type="string"><text:p>outra</text:p></table:table-cell></table:table-row></table:table>
 </office:spreadsheet></office:body>
</office:document>
"""

if shutil.which("soffice"):
    with tempfile.TemporaryDirectory() as trabalho:
        fonte = os.path.join(trabalho, "libreoffice.fods")
        with open(fonte, "w", encoding="utf-8") as f:
            f.write(FODS)
        perfil = "file://" + os.path.join(trabalho, "perfil")
        subprocess.run(
            ["soffice", f"-env:UserInstallation={perfil}", "--headless", "--convert-to", "xlsx", "--outdir", pasta, fonte],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            timeout=120,
        )

#!/usr/bin/env python3
"""Writes an exchange folder for PrintContasReceber or PrintContasPagar.

usage: gen_contas_folder.py receber|pagar DIR [--rows N] [--consulta PACKET.xml]

DIR receives report.json (the four switches on: grouping by card brand with a label, and the
tax summary), DataSetConsulta.xml (N bills of card payments, in no particular order: the
configuration orders them by brand, payment type and due date), DataSetCentrosCusto.xml (the
second dataset, which the layouts do not print) and DataSetImpostosResumo.xml (five taxes).
The packets are written as the client dataset saves them: Windows-1252 bytes under a
declaration without an encoding, dates as yyyymmdd, a null value as a missing attribute.
With --consulta, that packet is copied as DataSetConsulta.xml instead (the benchmark's
100,000 rows from the peers' generator), and the configuration keeps its order and groups by
payment type only.
Deterministic: the same arguments give the same bytes.
"""
import json
import os
import random
import shutil
import sys
from datetime import date, timedelta

HEADER = '<?xml version="1.0" standalone="yes"?>  <DATAPACKET Version="2.0"><METADATA><FIELDS>'


def attr(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;"))


def money(value):
    text = "%.2f" % value
    text = text.rstrip("0").rstrip(".")
    return text or "0"


def packet(path, fields, rows):
    out = [HEADER]
    for name, spec in fields:
        out.append('<FIELD attrname="%s" %s/>' % (name, spec))
    out.append("</FIELDS><PARAMS/></METADATA><ROWDATA>")
    for row in rows:
        out.append("<ROW " + " ".join('%s="%s"' % (k, attr(v)) for k, v in row if v is not None) + "/>")
    out.append("</ROWDATA></DATAPACKET>")
    with open(path, "wb") as f:
        f.write("".join(out).encode("cp1252"))


def consulta(kind, n, path):
    number = "cod_conta_receber" if kind == "receber" else "cod_conta_pagar"
    fields = [
        ("data_inclusao", 'fieldtype="date"'), ("data_emissao", 'fieldtype="date"'),
        ("tipo_pagamento", 'fieldtype="string" WIDTH="40"'), ("bandeira", 'fieldtype="string" WIDTH="30"'),
        ("codigo", 'fieldtype="i4"'), (number, 'fieldtype="i4"'),
        ("parcelas", 'fieldtype="string" WIDTH="10"'), ("competencia", 'fieldtype="string" WIDTH="7"'),
        ("data_vencimento", 'fieldtype="date"'),
    ] + [(m, 'fieldtype="r8" SUBTYPE="Money"') for m in
         ("deposito", "valor_original", "desconto", "juros", "valor_imposto", "taxas", "valor_total")]
    rnd = random.Random(20221125 if kind == "receber" else 20221126)
    tipos = ["Cartão de Crédito", "Cartão de Débito", "Cartão de Crédito Parcelado"]
    brands = ["MASTERCARD", "VISA", "ELO", "HIPERCARD"]
    base = date(2022, 10, 1)
    rows = []
    for i in range(n):
        tipo = rnd.choice(tipos)
        emission = base + timedelta(days=rnd.randrange(0, 45))
        inclusion = emission + timedelta(days=rnd.randrange(0, 4))
        count = rnd.choice((2, 3, 4, 6, 10)) if tipo.endswith("Parcelado") else 1
        part = rnd.randint(1, count)
        due = emission + timedelta(days=30 * part)
        original = round(rnd.uniform(40, 2500) if rnd.random() < 0.95 else rnd.uniform(5000, 48000), 2)
        discount = round(original * rnd.choice((0, 0, 0, 0.05)), 2)
        interest = round(original * 0.02, 2) if rnd.random() < 0.15 else 0.0
        tax = round(original * 0.0365, 2)
        fees = round(original * (0.019 if "Débito" in tipo else 0.029), 2)
        total = round(original - discount + interest, 2)
        rows.append([
            ("data_inclusao", None if i % 17 == 5 else inclusion.strftime("%Y%m%d")),
            # a bill whose issue date was never filled in: the zero date, which prints nothing
            ("data_emissao", "18991230" if i % 29 == 11 else emission.strftime("%Y%m%d")),
            ("tipo_pagamento", tipo), ("bandeira", rnd.choice(brands)),
            ("codigo", str(rnd.randint(1000, 99999))), (number, str(48000 + i * 13)),
            ("parcelas", "%d/%d" % (part, count)), ("competencia", due.strftime("%m/%Y")),
            ("data_vencimento", due.strftime("%Y%m%d")),
            ("deposito", money(total - fees)), ("valor_original", money(original)), ("desconto", money(discount)),
            ("juros", money(interest)), ("valor_imposto", money(tax)), ("taxas", money(fees)),
            ("valor_total", money(total)),
        ])
    packet(path, fields, rows)


def main():
    args = sys.argv[1:]
    options = {}
    for name in ("--rows", "--consulta"):
        if name in args:
            i = args.index(name)
            options[name] = args[i + 1]
            del args[i:i + 2]
    if len(args) != 2 or args[0] not in ("receber", "pagar"):
        sys.exit(__doc__)
    kind, folder = args
    os.makedirs(folder, exist_ok=True)
    if "--consulta" in options:
        shutil.copyfile(options["--consulta"], os.path.join(folder, "DataSetConsulta.xml"))
    else:
        consulta(kind, int(options.get("--rows", "96")), os.path.join(folder, "DataSetConsulta.xml"))
    packet(os.path.join(folder, "DataSetCentrosCusto.xml"),
           [("codigo", 'fieldtype="i4"'), ("descricao", 'fieldtype="string" WIDTH="60"')],
           [[("codigo", "1"), ("descricao", "Administração")], [("codigo", "2"), ("descricao", "Centro Cirúrgico")]])
    packet(os.path.join(folder, "DataSetImpostosResumo.xml"),
           [("cod_imposto", 'fieldtype="i4"'), ("descricao", 'fieldtype="string" WIDTH="40"'),
            ("valor", 'fieldtype="r8" SUBTYPE="Money"')],
           [[("cod_imposto", c), ("descricao", d), ("valor", v)] for c, d, v in
            (("1", "PIS", "1234.56"), ("2", "COFINS", "5698.12"), ("3", "CSLL", "3410.9"),
             ("4", "IRPJ", "5684.33"), ("5", "ISS", "4736.78"))])
    grouped = "--consulta" not in options
    title = "Contas a Receber" if kind == "receber" else "Contas a Pagar"
    config = {
        "printer": "",
        "titulo": title + " (o título do relatório é fixo)",
        "visualizar": True,
        "instituicao": "Hospital São Lucas",
        "username": "Usuário: MARIA.SOUZA - emitido em 25/11/2022 14:07",
        "filtrosstr": "Vencimento de 01/10/2022 a 31/12/2023; pagamentos com cartão; agrupado por bandeira",
        "filtros": [
            {"filtro": "agrupamento", "valor": "True" if grouped else "False"},
            {"filtro": "agrupamento_field", "valor": "bandeira" if grouped else "tipo_pagamento"},
            {"filtro": "agrupamento_display_field", "valor": "Bandeira:"},
            {"filtro": "resumo_imposto", "valor": "True"},
        ],
        "datasets": [{"datasetname": "DataSetConsulta"}, {"datasetname": "DataSetCentrosCusto"},
                     {"datasetname": "DataSetImpostosResumo"}],
        "ordenacao": [{"DataSetName": "DataSetConsulta",
                       "IndexFieldNames": "bandeira;tipo_pagamento;data_vencimento"}] if grouped else [],
    }
    with open(os.path.join(folder, "report.json"), "w", encoding="utf-8-sig", newline="\r\n") as f:
        json.dump(config, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()

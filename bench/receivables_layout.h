// The layout of the benchmarks: a receivables-shaped report (15 text objects a row, a group
// per payment type with its sum, page header and footer with the page count), with the page,
// band heights and columns of the ReportLab peer (/work/shared/peers), so both print the same
// pages from the packets of peers/gen_packet.py.
#ifndef TOLMREPORTS_BENCH_RECEIVABLES_LAYOUT_H_
#define TOLMREPORTS_BENCH_RECEIVABLES_LAYOUT_H_

namespace tolmreports::bench {

// Holds a report layout as XML text that the preview benchmark hands to engine::ReadLayout, so
// mistakes in it show only at run time. Expressions find their data by the name DataSetConsulta,
// which must match the name the benchmark registers with AddReportDataSet. The group total sums
// valor_total over the band named md, so renaming that band means changing the SUM too. Its "<" is
// written &lt; because the text is XML. Each heading repeats the left and width of its value
// column, so move both together; the last column ends at 952.44 + 90.7 = 1043.14, inside the
// 1046.92 band.
inline constexpr const char* kReceivablesLayout = R"xml(
<report name="frBench" double-pass="true">
  <page name="Data" kind="data"/>
  <page name="pagina" paper-size="9" width="297" height="210" orientation="landscape">
    <band name="Cabecalho" kind="page-header" top="10" width="1046.92" height="75.59">
      <text name="memHospital" left="0" top="0" width="600" height="22" font-size="16" font-style="bold" halign="center" valign="center" auto-width="true" align="baCenter">Instituição Modelo de Ensino Ltda.</text>
      <text name="memTitulo" left="0" top="22" width="600" height="18" font-size="13" font-style="bold" halign="center" valign="center" auto-width="true" align="baCenter">Contas a Receber</text>
      <text name="memFiltro" left="1.88" top="40" width="1000" height="17" font-size="11">Filtro: vencimento de 01/01/2022 a 31/12/2023; todos os tipos de pagamento; ordenado por tipo de pagamento</text>
      <text name="memUsuario" left="1.88" top="57" width="1000" height="17" font-size="11">Usuário: ADMINISTRADOR - emitido em 25/11/2022 10:30</text>
    </band>
    <band name="Header1" kind="header" top="20" width="1046.92" height="21">
      <text name="Title0" left="1.88" top="1" width="85.13" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Inclusão</text>
      <text name="Title1" left="91.08" top="1" width="85.13" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Emissão</text>
      <text name="Title2" left="179.92" top="1" width="77.57" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Bandeira</text>
      <text name="Title3" left="260.78" top="1" width="47.33" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Código</text>
      <text name="Title4" left="311.81" top="1" width="47.33" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Cód. CR</text>
      <text name="Title5" left="362.83" top="1" width="47.33" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Parcela</text>
      <text name="Title6" left="415.74" top="1" width="47.24" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Compet.</text>
      <text name="Title7" left="468.66" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false">Vencto.</text>
      <text name="Title8" left="534.8" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Depósito</text>
      <text name="Title9" left="600.94" top="1" width="75.59" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Vlr. Original</text>
      <text name="Title10" left="680.31" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Desconto</text>
      <text name="Title11" left="748.34" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Juros</text>
      <text name="Title12" left="816.37" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Imposto</text>
      <text name="Title13" left="884.4" top="1" width="62.36" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Taxas</text>
      <text name="Title14" left="952.44" top="1" width="90.7" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" halign="right">Valor Total</text>
      <line name="Line2" left="0" top="0.5" width="1046.92" height="0"/>
      <line name="Line1" left="0" top="20.5" width="1046.92" height="0"/>
    </band>
    <band name="gphTipoPagamento" kind="group-header" top="30" width="1046.92" height="19" condition='DataSetConsulta."tipo_pagamento"'>
      <text name="Memo5" left="1.88" top="0" width="110" height="19" font-size="11" font-style="bold" valign="center" auto-width="true" word-wrap="false">Tipo de Pagamento:</text>
      <text name="Memo4" left="113" top="0" width="357" height="19" font-size="11" font-style="bold" valign="center" word-wrap="false" hide-zeros="true">[DataSetConsulta."tipo_pagamento"]</text>
    </band>
    <band name="md" kind="master-data" top="40" width="1046.92" height="19" dataset="DataSetConsulta" stretched="true">
      <text name="Memo100" left="1.88" top="0" width="85.13" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" hide-zeros="true">[DataSetConsulta."data_inclusao"]</text>
      <text name="Memo101" left="91.08" top="0" width="85.13" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" hide-zeros="true">[DataSetConsulta."data_emissao"]</text>
      <text name="Memo102" left="179.92" top="0" width="77.57" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false">[DataSetConsulta."bandeira"]</text>
      <text name="Memo103" left="260.78" top="0" width="47.33" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right">[DataSetConsulta."codigo"]</text>
      <text name="Memo104" left="311.81" top="0" width="47.33" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.0n">[DataSetConsulta."cod_conta_receber"]</text>
      <text name="Memo105" left="362.83" top="0" width="47.33" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false">[DataSetConsulta."parcelas"]</text>
      <text name="Memo106" left="415.74" top="0" width="47.24" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false">[DataSetConsulta."competencia"]</text>
      <text name="Memo107" left="468.66" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" hide-zeros="true">[DataSetConsulta."data_vencimento"]</text>
      <text name="Memo108" left="534.8" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."deposito"]</text>
      <text name="Memo109" left="600.94" top="0" width="75.59" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."valor_original"]</text>
      <text name="Memo110" left="680.31" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."desconto"]</text>
      <text name="Memo111" left="748.34" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."juros"]</text>
      <text name="Memo112" left="816.37" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."valor_imposto"]</text>
      <text name="Memo113" left="884.4" top="0" width="62.36" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."taxas"]</text>
      <text name="Memo114" left="952.44" top="0" width="90.7" height="19" font-size="11" valign="center" auto-width="true" word-wrap="false" halign="right" format-kind="numeric" format="%2.2n">[DataSetConsulta."valor_total"]</text>
    </band>
    <band name="gpfTipoPagamento" kind="group-footer" top="50" width="1046.92" height="23">
      <line name="Line3" left="0" top="2" width="1046.92" height="0"/>
      <text name="Memo47" left="884.4" top="4" width="62.36" height="19" font-size="11" font-style="bold" halign="right" valign="center" word-wrap="false">Total:</text>
      <text name="Memo51" left="952.44" top="4" width="90.7" height="19" font-size="11" font-style="bold" halign="right" valign="center" word-wrap="false" format-kind="numeric" format="%2.2n">[SUM(&lt;DataSetConsulta."valor_total">,md)]</text>
    </band>
    <band name="PageFooter1" kind="page-footer" top="60" width="1046.92" height="99.37">
      <text name="memRodape" left="900" top="80.37" width="146" height="19" font-size="11" valign="center" word-wrap="false">Pág. [Page#] de [TOTALPAGES]</text>
    </band>
  </page>
</report>
)xml";

}  // namespace tolmreports::bench

#endif  // TOLMREPORTS_BENCH_RECEIVABLES_LAYOUT_H_

// Data packets of DataSetRecibo for the tests of the receipt and the transfer receipt: the
// fields of both layouts, one row per record.
#ifndef TOLMREPORTS_TESTS_REPORTS_RECIBO_FIXTURE_H_
#define TOLMREPORTS_TESTS_REPORTS_RECIBO_FIXTURE_H_

#include <string>
#include <vector>

namespace tolmreports::reports::testing {

// One record of DataSetRecibo; texts as they go into the packet (XML-escaped).
struct Recibo {
  std::string recibo = "123";
  std::string valor = "1250.5";
  std::string de = "Maria Aparecida dos Santos";
  std::string para = "Tesouraria";
  std::string valor_extenso = "um mil, duzentos e cinquenta reais e cinquenta centavos";
  std::string referente = "Conta hospitalar do atendimento 458";
  std::string observacao = "Sangria do caixa";
  std::string nm_hospital = "Hospital São Lucas";
  std::string municipio = "São Paulo";
  std::string origem = "Caixa 01";
};

inline std::string ReciboPacket(const std::vector<Recibo>& rows) {
  std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"recibo\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"valor\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>";
  for (const char* field : {"de", "para", "valor_extenso", "referente", "observacao", "nm_hospital", "municipio",
                            "origem"}) {
    packet += std::string("<FIELD attrname=\"") + field + "\" fieldtype=\"string\" WIDTH=\"2000\"/>";
  }
  packet += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const Recibo& r : rows) {
    packet += "<ROW recibo=\"" + r.recibo + "\" valor=\"" + r.valor + "\" de=\"" + r.de + "\" para=\"" + r.para +
              "\" valor_extenso=\"" + r.valor_extenso + "\" referente=\"" + r.referente + "\" observacao=\"" +
              r.observacao + "\" nm_hospital=\"" + r.nm_hospital + "\" municipio=\"" + r.municipio +
              "\" origem=\"" + r.origem + "\"/>";
  }
  return packet + "</ROWDATA></DATAPACKET>";
}

// A text of `words` words of five letters, "palav palav ...".
inline std::string Words(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += i == 0 ? "palav" : " palav";
  return text;
}

}  // namespace tolmreports::reports::testing

#endif  // TOLMREPORTS_TESTS_REPORTS_RECIBO_FIXTURE_H_

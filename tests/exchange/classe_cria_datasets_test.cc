// The dataset loader: what it registers with the report, which files it deletes and which
// it leaves, and when it orders a dataset.
#include "exchange/classe_cria_datasets.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/layout_reader.h"
#include "engine/client_dataset_records.h"
#include "testing/test_support.h"

namespace tolmreports::exchange {
namespace {

using test::TempDir;

// A packet of (nome, n) rows.
std::string Packet(std::initializer_list<std::pair<const char*, int>> rows) {
  std::string packet =
      "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"nome\" fieldtype=\"string\" WIDTH=\"20\"/><FIELD attrname=\"n\" fieldtype=\"i4\"/>"
      "</FIELDS><PARAMS/></METADATA><ROWDATA>";
  for (const auto& [nome, n] : rows) packet += "<ROW nome=\"" + std::string(nome) + "\" n=\"" + std::to_string(n) + "\"/>";
  return packet + "</ROWDATA></DATAPACKET>";
}

const std::string kPacket = Packet({{"b", 2}, {"c", 1}, {"a", 2}});

class LoaderTest : public ::testing::Test {
 protected:
  // The dynamic report's frame: its objects (Data, Pagina, Cabecalho, md, ...) are the names
  // a dataset must not take.
  LoaderTest() : report_(engine::LoadStoredLayout("data_modulo_report.xml")) { report_->ClearDataSets(); }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path() / name, std::ios::binary) << bytes;
  }
  bool FileExists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

  void Criar(const std::string& name, const TConfiguracao* configuracao = nullptr) {
    TClasseCriaDataSets::New()->Criar(dir_.path(), name, *report_, configuracao);
  }

  // The client dataset of the report dataset at `position`.
  engine::ClientDataSet& DataSetAt(std::size_t position) {
    return static_cast<engine::ClientDataSetRecords*>(report_->DataSetAt(position)->records())->client();
  }
  // The dataset's "nome" values in its current order, joined: "b c a".
  std::string Nomes(std::size_t position) {
    engine::ClientDataSet& data_set = DataSetAt(position);
    std::string nomes;
    for (data_set.First(); !data_set.Eof(); data_set.Next()) {
      nomes += std::string(nomes.empty() ? "" : " ") + std::string(data_set.FieldValue(*data_set.FindField("nome")).text());
    }
    return nomes;
  }

  TempDir dir_;
  std::unique_ptr<engine::Report> report_;
};

TEST_F(LoaderTest, AttachesEachEntryInOrderAndDeletesItsFile) {
  WriteFile("Consulta.xml", kPacket);
  WriteFile("Impostos.xml", Packet({{"x", 1}}));
  WriteFile("Resumo.xml", Packet({}));

  std::shared_ptr<IClasseCriaDataSets> loader = TClasseCriaDataSets::New();
  EXPECT_EQ(loader->Criar(dir_.path(), "Consulta", *report_, nullptr), loader);
  TClasseCriaDataSets::New()->Criar(dir_.path(), "Impostos", *report_, nullptr);
  TClasseCriaDataSets::New()->Criar(dir_.path(), "Resumo", *report_, nullptr);

  ASSERT_EQ(report_->data_sets().size(), 3u);
  const char* kNames[] = {"Consulta", "Impostos", "Resumo"};
  const int kCounts[] = {3, 1, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kNames[i]);
    const engine::ReportDataSet& data_set = *report_->DataSetAt(i);
    EXPECT_EQ(data_set.name(), kNames[i]);
    EXPECT_EQ(data_set.user_name(), kNames[i]);
    const engine::Component* client = report_->FindComponent(std::string("CDS") + kNames[i]);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->component_kind(), engine::ComponentKind::kDataSet);
    EXPECT_EQ(client->name(), std::string("cds") + kNames[i]);
    EXPECT_TRUE(DataSetAt(i).active());
    EXPECT_EQ(DataSetAt(i).RecordCount(), kCounts[i]);
    EXPECT_FALSE(FileExists(std::string(kNames[i]) + ".xml"));
  }
  EXPECT_EQ(Nomes(0), "b c a");
}

TEST_F(LoaderTest, AMissingFileStillTakesItsPositionWithAClosedDataset) {
  WriteFile("Terceiro.xml", kPacket);
  Criar("Primeiro");
  Criar("Segundo");
  Criar("Terceiro");

  ASSERT_EQ(report_->data_sets().size(), 3u);
  EXPECT_EQ(report_->DataSetAt(1)->user_name(), "Segundo");
  EXPECT_FALSE(DataSetAt(1).active());
  try {
    report_->DataSetAt(1)->records()->Open();
    FAIL() << "a dataset without a file opened";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Missing data provider or data packet");
  }
  EXPECT_EQ(DataSetAt(2).RecordCount(), 3);
}

// Each of these names is refused before its file is touched: the file stays as the host
// wrote it and the dataset list does not grow.
TEST_F(LoaderTest, RefusedNamesLeaveTheFileInPlace) {
  struct Case {
    const char* name;
    const char* error;
  };
  const Case kCases[] = {
      {"a-b", "Component name \"cdsa-b\" is not a valid identifier"},
      {"1x", "Component name \"1x\" is not a valid identifier"},
      {"", "The user name of a report dataset must not be empty"},
      {"md", "A component named md already exists"},
      {"DATA", "A component named DATA already exists"},
      {"pagina", "A component named pagina already exists"},
      {"MemTotal", "A component named MemTotal already exists"},
      {"CONSULTA", "A component named cdsCONSULTA already exists"},  // an earlier entry in another case
      {"cdsConsulta", "A component named cdsConsulta already exists"},  // the earlier entry's client dataset
  };
  Criar("Consulta");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".xml";
    WriteFile(file, kPacket);
    try {
      Criar(c.name);
      ADD_FAILURE() << "the name was taken";
    } catch (const engine::ComponentError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(report_->data_sets().size(), 1u);
  }
}

// A NUL inside a name would cut a C string short; the message shows it as an escape, with
// what follows it.
TEST_F(LoaderTest, ANulInANameShowsInTheMessage) {
  try {
    Criar(std::string("Con\0sulta", 9));
    ADD_FAILURE() << "the name was taken";
  } catch (const engine::ComponentError& e) {
    EXPECT_STREQ(e.what(), "Component name \"cdsCon\\0sulta\" is not a valid identifier");
  }
  EXPECT_TRUE(report_->data_sets().empty());
}

TEST_F(LoaderTest, APacketThatCannotBeReadStaysOnDisk) {
  WriteFile("Consulta.xml", "<DATAPACKET Version=\"2.0\"><METADATA>");
  try {
    Criar("Consulta");
    FAIL() << "a broken packet loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Consulta.xml"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(FileExists("Consulta.xml"));
}

TEST_F(LoaderTest, OrdersByTheFirstMatchingOrdenacaoEntryOnlyWhenGivenTheConfiguration) {
  TConfiguracao configuracao;
  auto order = [&](const char* data_set, const char* fields) {
    TOrdenacaoClass& entry = configuracao.AddOrdenacao();
    entry.set_DataSetName(data_set);
    entry.set_IndexFieldNames(fields);
  };
  order("consulta", "nome");        // another letter case: not this dataset's
  order("Consulta", "n;nome");      // the first match: by n, then by nome
  order("Consulta", "nome");        // a later match: not looked at
  order("Ausente", "naoexiste");    // its file is missing, so it is never applied

  WriteFile("Consulta.xml", kPacket);
  WriteFile("Semordem.xml", kPacket);
  WriteFile("Copia.xml", kPacket);
  Criar("Consulta", &configuracao);
  Criar("Semordem", &configuracao);
  Criar("Ausente", &configuracao);
  Criar("Copia");  // without the configuration, as five of the reports call it

  EXPECT_EQ(Nomes(0), "c a b");
  EXPECT_EQ(Nomes(1), "b c a");
  EXPECT_FALSE(DataSetAt(2).active());
  EXPECT_EQ(Nomes(3), "b c a");
}

TEST_F(LoaderTest, AnIndexFieldThePacketLacksFailsAndLeavesTheFile) {
  TConfiguracao configuracao;
  TOrdenacaoClass& entry = configuracao.AddOrdenacao();
  entry.set_DataSetName("Consulta");
  entry.set_IndexFieldNames("nome;valor");
  WriteFile("Consulta.xml", kPacket);

  try {
    Criar("Consulta", &configuracao);
    FAIL() << "ordered by a missing field";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Field 'valor' not found");
  }
  EXPECT_TRUE(FileExists("Consulta.xml"));
}

}  // namespace
}  // namespace tolmreports::exchange

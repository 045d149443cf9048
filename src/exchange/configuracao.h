// The configuration document of a run (report.json) and the object it is read into:
// TConfiguracao with its entry records TDataSetsClass, TCamposClass, TFiltrosClass and
// TOrdenacaoClass. The document names the datasets to attach, the printer, whether to
// preview, the page-header texts, the report switches, the datasets' ordering and, for the
// dynamic report, its columns.
//
// Reading (FromJsonString of every class) fills the fields the way the host's JSON writer
// expects them to be read:
//   - The text must be one JSON object; otherwise, also when it is empty or not JSON (not
//     UTF-8, a lone surrogate in a \u escape, a number beyond the reader's range of about
//     1.8e308), ConversionError("The input value is not a valid Object").
//   - Each member, in document order, fills the field whose name is "F" followed by the
//     member's name, compared without regard to ASCII letter case ("VISUALIZAR", "Visualizar"
//     and "visualizar" fill FVisualizar). A member that names no field is ignored. A member
//     given twice is taken twice: the later value stays (a later list replaces the earlier).
//   - Values by the field's kind:
//                  text                Boolean             number             list
//       string     the string          "true"/"false" in   the string as a    error
//                                      any case, else      decimal number
//                                      error               with a point; a
//                                                          string that is no
//                                                          number gives 0
//       number     its text as written 0 false, else true  the number         error
//       true/false "True"/"False"      the value           1 / 0              error
//       null       empty               false               0                  empty list
//       object     ignored (the field keeps its value)
//       array      error               error               error              the entries
//   - A list element that is an object is read by the same rules into a new entry; any
//     other element (null included) is an error.
//   - A number (read from a JSON number or a string) beyond the range of long double is an
//     error; one too small to tell from 0 gives 0.
// A member error is a ConversionError whose message begins with the member's path, made of
// the property names with 0-based element indexes, e.g. "datasets[1].campos[0].width: ...".
// The document is checked whole before any member error is raised, so a text that is not
// JSON always gives "The input value is not a valid Object"; of several member errors the
// first in document order is raised. No partly filled object survives a failure.
//
// Writing (ToJsonString) gives one compact JSON object with a member per field, in the
// fields' declaration order, named as the field without its "F" and with a lower-case first
// letter (so "somarInteiros", "userName", "filtrosStr", "dataSetName" and "indexFieldNames"
// keep their inner capitals). Texts are written as strings, also when empty; Booleans as
// true/false; numbers as the shortest JSON number that reads back to the same long double
// (a number that is not finite, which only a setter can give, as null); lists as arrays of
// objects. What is written reads back into equal fields.
#ifndef TOLMREPORTS_EXCHANGE_CONFIGURACAO_H_
#define TOLMREPORTS_EXCHANGE_CONFIGURACAO_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tolmreports.h"

namespace tolmreports {

// The configuration document could not be read into a configuration, or a member of it
// cannot be used as a report needs it.
class ConversionError : public Error {
 public:
  using Error::Error;
};

}  // namespace tolmreports

namespace tolmreports::exchange {

// The reader and the writer of configuracao.cc, which reach the fields directly.
struct ConfiguracaoFields;

// One column of the dynamic report.
class TCamposClass {
 public:
  // Reads one field object. Throws ConversionError as told at the top of this file.
  static std::unique_ptr<TCamposClass> FromJsonString(std::string_view json);
  std::string ToJsonString() const;

  // The column's title.
  const std::string& display() const { return display_; }
  void set_display(std::string value) { display_ = std::move(value); }
  // The dataset field shown in the column.
  const std::string& fieldName() const { return field_name_; }
  void set_fieldName(std::string value) { field_name_ = std::move(value); }
  // The column's width in report units (1/96 inch).
  long double width() const { return width_; }
  void set_width(long double value) { width_ = value; }
  // The field's data-type code.
  long double fieldtype() const { return fieldtype_; }
  void set_fieldtype(long double value) { fieldtype_ = value; }

 private:
  friend struct ConfiguracaoFields;
  std::string display_;
  std::string field_name_;
  long double width_ = 0;
  long double fieldtype_ = 0;
};

// One filter entry; a fixed report reads its switches from these (key in filtro, value in
// valor).
class TFiltrosClass {
 public:
  // Reads one filter object. Throws ConversionError as told at the top of this file.
  static std::unique_ptr<TFiltrosClass> FromJsonString(std::string_view json);
  std::string ToJsonString() const;

  const std::string& filtro() const { return filtro_; }
  void set_filtro(std::string value) { filtro_ = std::move(value); }
  const std::string& valor() const { return valor_; }
  void set_valor(std::string value) { valor_ = std::move(value); }

 private:
  friend struct ConfiguracaoFields;
  std::string valor_;
  std::string filtro_;
};

// One ordering entry: the record order (index field names separated by ";") of the dataset
// named DataSetName. It has no ToJsonString of its own; TConfiguracao writes it.
class TOrdenacaoClass {
 public:
  // Reads one ordering object. Throws ConversionError as told at the top of this file.
  static std::unique_ptr<TOrdenacaoClass> FromJsonString(std::string_view json);

  const std::string& DataSetName() const { return data_set_name_; }
  void set_DataSetName(std::string value) { data_set_name_ = std::move(value); }
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void set_IndexFieldNames(std::string value) { index_field_names_ = std::move(value); }

 private:
  friend struct ConfiguracaoFields;
  std::string data_set_name_;
  std::string index_field_names_;
};

// One dataset to attach: its data file is datasetname + ".xml". Owns its campos entries.
class TDataSetsClass {
 public:
  // Reads one dataset object. Throws ConversionError as told at the top of this file.
  static std::unique_ptr<TDataSetsClass> FromJsonString(std::string_view json);
  std::string ToJsonString() const;

  const std::string& datasetname() const { return datasetname_; }
  void set_datasetname(std::string value) { datasetname_ = std::move(value); }
  // The columns of the dynamic report, in document order; never null entries.
  const std::vector<std::unique_ptr<TCamposClass>>& campos() const { return campos_; }

  // Appends a new empty field entry and returns it; the dataset entry owns it.
  TCamposClass& AddCampo();

 private:
  friend struct ConfiguracaoFields;
  std::string datasetname_;
  std::vector<std::unique_ptr<TCamposClass>> campos_;
};

// The configuration document as a whole. Owns the entries of its three lists.
class TConfiguracao {
 public:
  TConfiguracao() = default;
  TConfiguracao(TConfiguracao&&) = default;
  TConfiguracao& operator=(TConfiguracao&&) = default;
  // Frees the entries list by list: datasets, then filtros, then ordenacao.
  ~TConfiguracao();

  // Reads the whole document text (UTF-8) into a new configuration owned by the caller.
  // Throws ConversionError as told at the top of this file.
  static std::unique_ptr<TConfiguracao> FromJsonString(std::string_view json);
  std::string ToJsonString() const;

  // The printer to preselect; empty: the system's default printer.
  const std::string& printer() const { return printer_; }
  void set_printer(std::string value) { printer_ = std::move(value); }
  // The dynamic report's title.
  const std::string& titulo() const { return titulo_; }
  void set_titulo(std::string value) { titulo_ = std::move(value); }
  // The institution printed in the page header.
  const std::string& instituicao() const { return instituicao_; }
  void set_instituicao(std::string value) { instituicao_ = std::move(value); }
  // The report switches and filters, in document order; never null entries.
  const std::vector<std::unique_ptr<TFiltrosClass>>& filtros() const { return filtros_; }
  // "portrait" or "landscape" (the dynamic report).
  const std::string& orientacao() const { return orientacao_; }
  void set_orientacao(std::string value) { orientacao_ = std::move(value); }
  // True: show the preview instead of printing (the accounts and daily cash reports).
  bool visualizar() const { return visualizar_; }
  void set_visualizar(bool value) { visualizar_ = value; }
  // Shade every other row (the dynamic report).
  bool zebrado() const { return zebrado_; }
  void set_zebrado(bool value) { zebrado_ = value; }
  // Divider lines between columns (the dynamic report).
  bool tracejarcolunas() const { return tracejarcolunas_; }
  void set_tracejarcolunas(bool value) { tracejarcolunas_ = value; }
  // The field printed as an observation line under each row; empty: none.
  const std::string& campoobservacao() const { return campoobservacao_; }
  void set_campoobservacao(std::string value) { campoobservacao_ = std::move(value); }
  // Read by no report.
  const std::string& campoid() const { return campoid_; }
  void set_campoid(std::string value) { campoid_ = std::move(value); }
  // Totals under integer columns, under money and decimal columns, and a record count.
  bool somarinteiros() const { return somar_inteiros_; }
  void set_somarinteiros(bool value) { somar_inteiros_ = value; }
  bool somarfloats() const { return somarfloats_; }
  void set_somarfloats(bool value) { somarfloats_ = value; }
  bool contarregistros() const { return contarregistros_; }
  void set_contarregistros(bool value) { contarregistros_ = value; }
  // The user who issues the report.
  const std::string& username() const { return user_name_; }
  void set_username(std::string value) { user_name_ = std::move(value); }
  // The printable text of the filters that the host applied.
  const std::string& filtrosstr() const { return filtros_str_; }
  void set_filtrosstr(std::string value) { filtros_str_ = std::move(value); }
  // The datasets to attach, in document order; never null entries.
  const std::vector<std::unique_ptr<TDataSetsClass>>& datasets() const { return datasets_; }
  // The record order of named datasets, in document order; never null entries.
  const std::vector<std::unique_ptr<TOrdenacaoClass>>& ordenacao() const { return ordenacao_; }

  // Each appends a new empty entry to the end of its list and returns it; the configuration
  // owns it.
  TDataSetsClass& AddDataSet();
  TFiltrosClass& AddFiltro();
  TOrdenacaoClass& AddOrdenacao();
  // Frees every filter entry and leaves filtros empty.
  void LimparFiltros();

 private:
  friend struct ConfiguracaoFields;
  // In the fields' declaration order, which is the order ToJsonString writes.
  std::string printer_;
  std::string titulo_;
  bool visualizar_ = false;
  bool zebrado_ = false;
  std::string instituicao_;
  std::vector<std::unique_ptr<TFiltrosClass>> filtros_;
  std::string orientacao_;
  bool tracejarcolunas_ = false;
  std::string campoobservacao_;
  std::vector<std::unique_ptr<TDataSetsClass>> datasets_;
  std::vector<std::unique_ptr<TOrdenacaoClass>> ordenacao_;
  bool somar_inteiros_ = false;
  bool somarfloats_ = false;
  bool contarregistros_ = false;
  std::string campoid_;
  std::string user_name_;
  std::string filtros_str_;
};

}  // namespace tolmreports::exchange

#endif  // TOLMREPORTS_EXCHANGE_CONFIGURACAO_H_

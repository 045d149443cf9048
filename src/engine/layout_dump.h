// A readable dump of a report's layout as the engine holds it: the report's settings, its
// pages, each band in layout order with its settings, and each object with its box, content
// and every setting that differs from the engine's default. Reviewers compare it with the
// layout's design; the tests keep one golden dump of each stored layout.
#ifndef TOLMREPORTS_ENGINE_LAYOUT_DUMP_H_
#define TOLMREPORTS_ENGINE_LAYOUT_DUMP_H_

#include <string>

#include "engine/report.h"

namespace tolmreports::engine {

// One line per component, indented by nesting:
//   report frContasReceber: double-pass, printer "Padrão", ...
//   page pagina: A4 (9) 297 x 210 mm, landscape, margins 10 10 10 10 mm
//     band Cabecalho (page-header): top 18.89, width 1046.92, height 114.01
//       text memHospital: 289.46 6 468 x 20, "", Arial 16 bold, center, ...
std::string DumpLayout(const Report& report);

}  // namespace tolmreports::engine

#endif  // TOLMREPORTS_ENGINE_LAYOUT_DUMP_H_

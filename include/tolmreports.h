// tolmreports: the report library of the TOLM hospital application's financial module.
//
// A host writes report.json, the XML data packets and an optional logo into its exchange
// folder and calls one of the entry points below; the library reads (and deletes) those
// files, builds the report and prints or previews it. A run's error leaves the entry point
// as a tolmreports::Error (on Linux) after the run has freed everything it created.
#ifndef TOLMREPORTS_H_
#define TOLMREPORTS_H_

#ifdef __cplusplus
#include <stdexcept>

namespace tolmreports {

// The root of every error a run can raise. The message is the text the host shows.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolmreports
#endif

#endif  // TOLMREPORTS_H_

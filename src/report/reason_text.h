// The English of every reason a run fails for: each Outcome rendered from
// its facts, in one place.
#ifndef TAGSPLICE_REPORT_REASON_TEXT_H_
#define TAGSPLICE_REPORT_REASON_TEXT_H_

#include <string>

#include "outcome.h"

namespace tagsplice {

// "l:c": where `position` stands (located).
std::string positionText(const Position& position);

// What `outcome` says went wrong, in one line with no program or file name
// (its positions located); "ok" for success.
std::string reasonText(const Outcome& outcome);

}  // namespace tagsplice

#endif  // TAGSPLICE_REPORT_REASON_TEXT_H_

// The report over several signatures (CheckSignatures): the worst status,
// whatever order the signatures come in.

#include "verify/CheckStatus.h"

#include "peltoapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using peltoapi::verify::CheckStatus;
using peltoapi::verify::WorstStatus;

// The statuses compared below are int, and the bit form of a warning comes out negative there, so
// a test for status < 0 alone can't tell a warning from an error.
constexpr int kWarning = static_cast<int>(PELTO_CHECK_WARN_REVOCATION);
constexpr int kQualification = static_cast<int>(PELTO_CHECK_WARN_QUALIFICATION);

// Ranks errors above warnings above valid, and keeps the first status among equals: {warning,
// chain, modified} moves from the warning to chain and stays there when modified arrives.
TEST(WorstStatus, InvalidBeatsWarningBeatsValid)
{
    const CheckStatus valid{0, "", false};
    // The code passed in is 0 and just the third value is set; the OCSP case below still expects
    // status() to return PELTO_CHECK_OCSP_UNUSABLE, so the result isn't the bare code.
    const CheckStatus ocspUnusable{0, "", true};
    const CheckStatus warning{kWarning, "Sperrstatus unbekannt", false};
    const CheckStatus warningOcsp{kWarning, "Sperrstatus unbekannt (OCSP)", true};
    const CheckStatus qualification{kQualification, "nicht qualifiziert", false};
    const CheckStatus modified{PELTO_E_SIG_MODIFIED, "verändert", false};
    const CheckStatus chain{PELTO_E_CHAIN, "keine Kette", false};
    struct Case {
        const char* name;
        std::vector<CheckStatus> statuses;
        int status;
        std::string description;
    };
    for (const Case& c : {
             // With nothing added, a WorstStatus has to report exactly what a valid signature
             // reports.
             Case{"none", {}, 0, valid.description()},
             Case{"all valid", {valid, valid}, 0, valid.description()},
             Case{"warning, then invalid", {warning, modified}, PELTO_E_SIG_MODIFIED, modified.description()},
             Case{"valid, warning, valid", {valid, warning, valid}, kWarning, warning.description()},
             Case{"invalid, then warning", {chain, warning}, PELTO_E_CHAIN, chain.description()},
             Case{"the first of two invalid ones", {warning, chain, modified}, PELTO_E_CHAIN, chain.description()},
             Case{"the first of two warnings", {qualification, warning}, kQualification, qualification.description()},
             Case{"no OCSP answer, then a warning", {ocspUnusable, warning}, kWarning, warning.description()},
             Case{"a warning, then no OCSP answer", {warning, ocspUnusable}, kWarning, warning.description()},
             Case{"no OCSP answer, valid", {valid, ocspUnusable, valid}, static_cast<int>(PELTO_CHECK_OCSP_UNUSABLE),
                  ocspUnusable.description()},
             Case{"a warning with the OCSP bits, then invalid", {warningOcsp, modified}, PELTO_E_SIG_MODIFIED,
                  modified.description()},
         }) {
        // Built anew for each case, as add() accumulates and an error from one case would outrank
        // the statuses of the next.
        WorstStatus worst;
        for (const CheckStatus& status : c.statuses)
            worst.add(status);
        EXPECT_EQ(worst.status().status(), c.status) << c.name;
        EXPECT_EQ(worst.status().description(), c.description) << c.name;
        // The bit forms of warnings are negative as ints too.
        EXPECT_EQ(worst.invalid(), c.status > -100000 && c.status < 0) << c.name;
    }
}

} // namespace

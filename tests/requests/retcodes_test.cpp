/*
 * Checks the text returned for a return code against a table of expected pairs, running one test
 * instance per row. Known codes pin the exact wording, while near misses and absent codes pin the
 * fallback, which repeats the code as given. The last lambda turns each row into its test name, so
 * names must stay unique across the table.
 */
#include <gtest/gtest.h>

#include <string>

#include "VelSoapClient/requests/RetCodes.h"

namespace {

// The code names its case; a code that is no valid test name has a label.
struct RetCodeCase {
  std::string code;
  std::string message;
  // Null lets the code serve as the test name. A row needs a label when its code is empty or holds
  // anything but letters, digits and underscores, which the test framework rejects in names.
  const char* label = nullptr;
  friend void PrintTo(const RetCodeCase& c, std::ostream* os) { *os << testing::PrintToString(c.code); }
};

class RetCodeMessage : public testing::TestWithParam<RetCodeCase> {};

TEST_P(RetCodeMessage, MatchesTheTableByExactText) {
  EXPECT_EQ(vsc::getRetCodeMessage(GetParam().code), GetParam().message);
}

// The near misses show that codes are compared as text: a numeric lookup would take "018000" or
// "18000 " for 18000. The last row carries a zero byte, so its lengths are explicit: 2 for the
// code, and 14 for the fallback text plus those 2, giving 16. Without them the literals would be
// cut at the zero, and the row would repeat code "0", which succeeds.
INSTANTIATE_TEST_SUITE_P(
    Table, RetCodeMessage,
    testing::Values(
        RetCodeCase{"0", "Succeeded"},
        RetCodeCase{"18000",
                    "The session key is not valid/ Cannot access database for verification. Try later/ Internal "
                    "server error. Ask system admin to check logs"},
        RetCodeCase{"18001", "The Contact Group does not exist"},
        RetCodeCase{"18002", "Contact Group name already exists.  Contact Group Name must be unique."},
        RetCodeCase{"18003",
                    "Contact already exists.  A Contact can not be added to a Contact Group more than once."},
        RetCodeCase{"18004", "Contact does not exist."},
        RetCodeCase{"18005",
                    "Contact already added under the group.  A contact can only be added to a specific group "
                    "once.  A contact can exist in multiple groups."},
        RetCodeCase{"18006", "A SOAP session has already been established./ Already logged in (user)"},
        RetCodeCase{"18007", "The username/password entered is invalid. / Wrong username/password"},
        RetCodeCase{"18008", "Internal service error.  Contact system administrator for help."},
        RetCodeCase{"18009", "An invalid name was entered for the group."},
        RetCodeCase{"18061", "Invalid Policy name"},
        RetCodeCase{"18011", "Deletion failed due to the record still being referenced"},
        RetCodeCase{"18012", "The record is not found"},
        RetCodeCase{"18013", "Proxy domain is not found"},
        RetCodeCase{"18023", "Specified user {1} does not exist"},
        RetCodeCase{"18024", "The specified contact {1} does not exist in the buddy list"},
        RetCodeCase{"18025", "Exceeds the maximum number of contacts per user"},
        RetCodeCase{"18077", "No backend gateway for Calendaring is configured."},
        RetCodeCase{"18078",
                    "Application User is a member of multiple groups.  Could not determine which entry to use."},
        // Not in the table: the code follows the fallback text directly.
        RetCodeCase{"18010", "unknown error:18010"},
        RetCodeCase{"18057", "unknown error:18057"},
        RetCodeCase{"", "unknown error:", "empty"},
        RetCodeCase{"018000", "unknown error:018000"},
        RetCodeCase{"18000 ", "unknown error:18000 ", "trailingBlank"},
        RetCodeCase{"1800", "unknown error:1800"},
        RetCodeCase{std::string("0\0", 2), std::string("unknown error:0\0", 16), "zeroThenNul"}),
    [](const auto& info) { return info.param.label ? std::string(info.param.label) : info.param.code; });

}  // namespace

// The server's per-contact return codes and their fixed messages.
#include "VelSoapClient/requests/RetCodes.h"

#include <cstring>

namespace {

// Both pointers refer to string literals, which live as long as the program, so nothing here is
// allocated or freed.
struct RetCodeEntry {
  const char* code;
  const char* message;
};

// Codes are compared as text, so " 18000" or "018000" find nothing.
const RetCodeEntry kRetCodes[] = {
    {"0", "Succeeded"},
    {"18000",
     "The session key is not valid/ Cannot access database for verification. Try later/ Internal server error. "
     "Ask system admin to check logs"},
    {"18001", "The Contact Group does not exist"},
    {"18002", "Contact Group name already exists.  Contact Group Name must be unique."},
    {"18003", "Contact already exists.  A Contact can not be added to a Contact Group more than once."},
    {"18004", "Contact does not exist."},
    {"18005",
     "Contact already added under the group.  A contact can only be added to a specific group once.  A contact "
     "can exist in multiple groups."},
    {"18006", "A SOAP session has already been established./ Already logged in (user)"},
    {"18007", "The username/password entered is invalid. / Wrong username/password"},
    {"18008", "Internal service error.  Contact system administrator for help."},
    {"18009", "An invalid name was entered for the group."},
    {"18061", "Invalid Policy name"},
    {"18011", "Deletion failed due to the record still being referenced"},
    {"18012", "The record is not found"},
    {"18013", "Proxy domain is not found"},
    {"18023", "Specified user {1} does not exist"},
    {"18024", "The specified contact {1} does not exist in the buddy list"},
    {"18025", "Exceeds the maximum number of contacts per user"},
    {"18077", "No backend gateway for Calendaring is configured."},
    {"18078", "Application User is a member of multiple groups.  Could not determine which entry to use."},
};
// Adding or dropping a row stops the build until the 20 is changed with it. Only the number of
// rows is checked, so a code entered twice would still compile.
static_assert(sizeof(kRetCodes) / sizeof(kRetCodes[0]) == 20, "return-code table");

}  // namespace

// Scans the table from the top and returns a copy of the first match, so rows need no numeric
// order and an earlier duplicate would win. Text such as "{1}" in the 18023 message is returned as
// it stands, with nothing filled in.
std::string vsc::getRetCodeMessage(const std::string& retCode) {
  for (const RetCodeEntry& entry : kRetCodes) {
    // The whole code has to match: "1800" has 4 characters against 5 for "18000", so the length
    // test rejects it before any text is compared.
    if (retCode.size() == std::strlen(entry.code) && retCode.compare(entry.code) == 0) return entry.message;
  }
  // An empty code also ends here, since no row has an empty code, and gives "unknown error:" with
  // nothing after the colon.
  return "unknown error:" + retCode;
}

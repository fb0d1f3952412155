// How an imported message is addressed on the packet side: the lookup of its
// addressee among the registered users and of its area among the listed
// areas, and the two words of its MAIL.IN command line. Used by the import
// run only.
#pragma once

#include <string>
#include <string_view>

#include "config/config_store.h"

// The sender's name as a word FBB accepts as a sender: no blanks, dots, "@"
// or control characters (FBB drops a sender with a dot and routes on an
// "@"), then cut to 6.
std::string SenderWord(std::string_view name);
// An addressee as a word FBB accepts: no dots (FBB drops such a message),
// no blanks when `drop_blanks`, then cut to `length`.
std::string AddresseeWord(std::string_view text, bool drop_blanks, std::size_t length);

// Netmail that no type delivers goes to the BBS's sysop under this type.
constexpr int kToSysop = 5;

// "CALL@ROUTE" without a blank: a packet address given in a FidoNet to field.
bool IsCallAtBbs(std::string_view to);

// Sets UserFound, FoundUser and AreaListed for the current message.
void LookUpAddressee(const Configuration& config);
// Whether the user found as addressee takes personal mail on the packet side.
bool AddresseeTakesPersonalMail(const Configuration& config);
// Sets DestLine and SenderCall for a message written as type 1..4 or
// kToSysop.
void BuildAddressing(const Configuration& config, int type);

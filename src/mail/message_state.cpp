/*
 * Storage for one message's global state, with one reset that restores every variable's starting
 * value.
 */
#include "mail/message_state.h"

std::string MsgTo;
std::string MsgFrom;
std::string MsgSubject;
std::string MsgArea;
bool UserFound = false;
int FoundUser = 0;

void ResetMessageState() {
  MsgTo.clear();
  MsgFrom.clear();
  MsgSubject.clear();
  MsgArea.clear();
  UserFound = false;
  FoundUser = 0;
}

#include "mail/message_state.h"

std::string MsgLine;
std::string MsgTo;
std::string MsgFrom;
std::string MsgSubject;
std::string MsgArea;
bool UserFound = false;
int FoundUser = 0;
bool IsNetmail = false;
bool IsEmail = false;
FidoDestination DestAddr;

void ResetMessageState() {
  MsgLine.clear();
  MsgTo.clear();
  MsgFrom.clear();
  MsgSubject.clear();
  MsgArea.clear();
  UserFound = false;
  FoundUser = 0;
  IsNetmail = false;
  IsEmail = false;
  DestAddr = FidoDestination{};
}

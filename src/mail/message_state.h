// The message being converted: one global set shared by classification, the
// export run, the import run and the server.
#pragma once

#include <string>

#include "platform/types.h"

struct FidoDestination {
  Word Zone = 0, Net = 0, Node = 0, Point = 0;
  std::string ZoneText, NetText, NodeText, PointText;  // at most 10 each
};

extern std::string MsgLine;
extern std::string MsgTo;
extern std::string MsgFrom;
extern std::string MsgSubject;
extern std::string MsgArea;
extern bool UserFound;
extern int FoundUser;
extern bool IsNetmail;
extern bool IsEmail;
extern FidoDestination DestAddr;

void ResetMessageState();

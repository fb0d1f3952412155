// The packed message the import run converts.
#pragma once

#include <string>

extern std::string MsgTo;
extern std::string MsgFrom;
extern std::string MsgSubject;
extern std::string MsgArea;
extern bool UserFound;
extern int FoundUser;

void ResetMessageState();

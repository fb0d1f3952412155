// The user list editor.
#pragma once

void UserEditor();
void ShowUserRecord();
void SendManual();

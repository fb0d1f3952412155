// The main menu, its information pages and the log view.
#pragma once

// Returns when the sysop chooses GO!; Exit and Esc end the program.
void MainMenu();
void ShowInfoPages();
void ShowLogView();

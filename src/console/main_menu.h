// The main menu, its information pages and the log view.
#pragma once

// Returns when the sysop chooses GO!; Exit and Esc end the program.
void MainMenu();
void ShowInfoPages();
void ShowLogView();
// GO! while another process of the gateway converts: a box says so, and the
// sysop is back in the menu after the pause.
void ShowRunInProgress();

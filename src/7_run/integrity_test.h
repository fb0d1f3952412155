// The integrity test of the configuration before every conversion run.
#pragma once

// False when a check failed; the sysop has been in the menu then.
bool IntegrityTest();

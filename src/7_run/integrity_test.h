// The integrity test of the configuration before every conversion run.
#pragma once

void IntegrityTest();

// The INFO bulletin posted after busy runs.
#pragma once

void PostInfoBulletin();

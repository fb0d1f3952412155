// The export run: FBB's export file FBBMAIL into one FidoNet packet, with
// server requests answered through MAIL.IN.
#pragma once

void ExportRun();

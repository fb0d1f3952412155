/*
 * Builds the tests' base configuration in memory and, as a separate step, saves it. Nothing
 * reaches the disk until SaveTestConfiguration is called, so a test makes its changes to the
 * returned object before that.
 */
#include "support/test_configuration.h"

Configuration TestConfiguration() {
  Configuration config;
  MainSettings& s = config.Settings;
  s.MailInDir = "FBB";
  s.ExportDir = "EXPORT";
  s.PktGetDir = "IN";
  s.PktPutDir = "OUT";
  s.BbsCall = "PI8ABC";
  s.HRoute = "PI8ABC.#ZH.NLD.EU";
  s.BbsLocation = "Hilversum";
  s.Origin = "Gateway Hilversum";
  s.OrigZone = s.DestZone = 2;
  s.OrigNet = s.DestNet = 280;
  s.OrigNode = 100;
  s.DestNode = 1;
  s.FidoMailTo = "FIDO";
  s.UucpGateMode = "0";
  return config;
}

void SaveTestConfiguration(const Configuration& config) {
  SaveMainSettings(config);
  SaveUsers(config);
  SaveAreaLists(config);
}

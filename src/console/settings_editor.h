// The main settings editor, over the sysop's copy of the configuration: F2
// saves its settings.
#pragma once

#include "config/config_store.h"
#include "console/field_editor.h"
#include "platform/types.h"

class SettingsEditor {
 public:
  // Until F7 or Esc, which it returns.
  Byte Edit(Configuration& config);
  void ShowSettings(Configuration& config);
  const FieldEditor& Fields() const { return fields_; }

 private:
  void AddGatewayFields(int row, FidoAddress& gate);

  FieldEditor fields_;
};

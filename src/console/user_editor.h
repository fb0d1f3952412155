// The user list editor, over the sysop's copy of the configuration: F2
// saves its user table.
#pragma once

#include "config/config_store.h"
#include "console/field_editor.h"
#include "mail/mail_in.h"
#include "platform/types.h"

class UserEditor {
 public:
  // Until F7 or Esc, which it returns. F5 sends the manual to the shown
  // user through `mail_in`.
  Byte Edit(Configuration& config, MailInWriter& mail_in);
  void ShowUserRecord(Configuration& config);
  void SendManual(Configuration& config, MailInWriter& mail_in);
  const FieldEditor& Fields() const { return fields_; }

  // The record shown, 1..50; the editor opens on the one shown last.
  Word CurrentUser = 1;

 private:
  FieldEditor fields_;
};

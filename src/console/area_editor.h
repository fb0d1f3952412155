// The area list editor, over the sysop's copy of the configuration: F2
// saves both area tables.
#pragma once

#include "config/config_store.h"
#include "console/field_editor.h"
#include "platform/types.h"

class AreaEditor {
 public:
  // From the first page until F7 or Esc, which it returns.
  Byte Edit(Configuration& config);
  void ShowAreaPage(Configuration& config);
  const FieldEditor& Fields() const { return fields_; }

  // The first entry of each table on the page.
  Word FtoPTop = 1;
  Word PtoFTop = 1;

 private:
  void AddEchoTag(Configuration& config, int entry, int column, int number_column, int row);
  void AddFtoPFields(Configuration& config);
  void AddPtoFBlock(Configuration& config, int entry, int block);
  void AddPtoFFields(Configuration& config);
  void PreviousPage();
  void NextPage();

  FieldEditor fields_;
};

#pragma once
// The Extras menu on the main window: the four header-page openers over
// one table, Device Platform and the menu's state set as it drops down.
//
//   RegisterHeaderCommands(Form1::instance());

#include "commands/extra/HeaderOpeners.h"

class Form1;
class Form2;

void RegisterHeaderCommands(Form1 &form);

namespace extracommands {

// One header-page opener on the header editor window.
void openHeaderPage(Form2 &editor, const commands::HeaderOpener &opener);
// Form1.mnETS_Click.
void mnETS_Click(Form1 &form);
commands::ExtrasInputs extrasInputs(const Form1 &form);

} // namespace extracommands

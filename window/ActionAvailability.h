// Whether a window's actions can run for one pane and its selection: make
// an alias, count folder sizes, rename, view or edit, delete or eject, make
// a new folder, send a link. They only read the pane's facts; the menu
// rules (MenuValidation) take their answers into the pane's facts.
#pragma once

#include "seams/PaneFacts.h"

namespace window {

// The delete item's code: low four bits the action, high four bits 0xF when disabled.
inline constexpr int kDeleteAction = 0x1;
inline constexpr int kEjectAction = 0x2;
inline constexpr int kActionDisabled = 0xF0;

// Which of the view and edit actions asks.
enum class EViewAction { kView, kEdit };

bool AnyFileSelectedOtherThenUpDir(const PaneFacts* pane);
bool DetermineAliasFunctionFor(const PaneFacts* pane);
bool DetermineCalcFunctionFor(const PaneFacts* pane);
bool DetermineRenameFunctionFor(const PaneFacts* pane, bool checkSelection);
bool DetermineViewFunctionFor(const PaneFacts* pane, bool existingEdit, EViewAction action);
int DetermineDeleteFunctionFor(const PaneFacts* pane);
bool DetermineNewFolderFunctionFor(const PaneFacts* pane);
// The pane is the selected one; a local pane showing an archive sends no link.
bool CanSendLinkBeEnabled(const PaneFacts* pane);

// Fills the pane's decisions that the menu rules read.
void FillActionDecisions(PaneFacts& pane);

}  // namespace window

/*
 * Reports the pane as local at its current folder; other facts keep their defaults.
 */
#include "app/StandInPane.h"

PaneFacts StandInPane::Facts() const {
    PaneFacts facts;
    facts.type = kLocal;
    facts.currentPathString = fFolder;
    return facts;
}

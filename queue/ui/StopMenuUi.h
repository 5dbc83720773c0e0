// The stop menu over the queue's current rows, as the queue window's stop
// button and the status panel's pop it up: each stoppable row, and "Stop
// All" at the top when more than one is listed.
#pragma once

class NMTM;
class QMenu;

void FillStopMenu(QMenu& menu, NMTM& queue);

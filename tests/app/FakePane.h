// A file pane for document tests: the pane fake every window test shares.
#pragma once

#include "seams/FakeDocumentPane.h"

using FakePane = seams::FakeDocumentPane;

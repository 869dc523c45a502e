// The identification record is a plain value whose members are all in the header; this
// unit keeps the header compiled on its own.
#include "core/identify/Orbique.Core.h"

#include "model/ProjectData.h"

TZtavFontType CurrentFontType = ftSegoe;

// The icon library as the program's icon store reads it (PE and NE resources), every image of
// every icon decoded, and each icon put into the store's image lists.
#include "FuzzSupport.h"

#include "controls/paint/AdvancedIcon.h"
#include "controls/paint/IconImage.h"
#include "controls/paint/IconsUnit.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TIconListLibrary store;
    store.Initialize(FuzzFile(QStringLiteral(".icl"), Data, Size));
    const TIconList& icons = store.Icons();
    for (int i = 0; i < icons.Count(); ++i) {
        const TAdvancedIcon* icon = icons.Icons(i);
        for (int k = 0; k < icon->Count(); ++k)
            (void)icon->Images(k)->Handle();
        (void)store.GetImageListIndex(icons.Names(i));
    }
    return 0;
}

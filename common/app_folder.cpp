#include "common/app_folder.h"

#include "kit/app/application.h"
#include "kit/storage/app_info.h"
#include "kit/storage/entry.h"

BPath spyglint_app_folder() {
    BPath folder;
    app_info info;
    if (!be_app || be_app->GetAppInfo(&info) != B_OK) return folder;
    const BEntry entry(&info.ref, false);
    if (entry.GetPath(&folder) != B_OK || folder.GetParent(&folder) != B_OK) folder.Unset();
    return folder;
}

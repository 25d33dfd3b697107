// The two start-up files of the data folder.
#pragma once

// "initList.json": enabled camera kinds and the CoaXPress discovery delay. Throws when the
// file exists but cannot be parsed; it is then left as the user wrote it.
void checklistInitialization();
// "Search.yml": search generation and class. Throws like checklistInitialization.
void checkNewSearch();

#pragma once

// Makes sure the application, shared and user directories exist and are stocked: moved over from
// the former product's directories, or created from the installation's templates. Also keeps the
// shared illuminant and weight tables complete. True when all three directories are in place.
//
// A new directory is stocked completely in a temporary folder beside it and then renamed into
// place; an existing one gets back, from the template, every file that is missing or empty in
// it. A file that cannot be installed (a full disk) raises "unable to install file" with its
// path. The optional additions (legacy copies, table folders, the Ultralume marker) only warn
// when they fail.
bool sys_clr_env__install_resources();

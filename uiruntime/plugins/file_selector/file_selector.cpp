/*
 * Builds a group's dialog filter: ".txt" and "md" under the label "Text" give "Text (*.txt *.md)",
 * and a group without usable extensions gives "Text (*)".
 */
#include "uiruntime/plugins/file_selector/file_selector.h"

namespace uiruntime {

QString name_filter(const FileTypeGroup& group) {
  QStringList patterns;
  for (QString extension : group.extensions) {
    while (extension.startsWith('.')) extension.remove(0, 1);
    if (!extension.isEmpty()) patterns << "*." + extension;
  }
  if (patterns.isEmpty()) patterns << "*";
  return group.label + " (" + patterns.join(' ') + ")";
}

}  // namespace uiruntime

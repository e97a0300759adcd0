// TFMain: the catalogue's image query that searches complete with their own condition (the
// scripts' Search).
#include "Form.Main.h"

QString TFMain::BuildImageQuery(const QString& Tail)
{
    // A backslash stands for a line break, in the head and in the caller's tail alike.
    QString SQL = QStringLiteral("SELECT\\DISTINCT\t\tImages.FolderID, Images.ImageID\\FROM\t\tFolders\\"
                                 "JOIN\t\tImages USING (FolderID)\\") +
                  Tail;
    SQL.replace(QLatin1Char('\\'), QStringLiteral("\r\n"));
    return SQL;
}

/*
 * Appends a caller's condition to a fixed head that selects each image's folder ID and image ID,
 * then turns every backslash into CRLF.
 */
#include "vdImageQuery.h"

QString BuildImageQuery(const QString& Tail)
{
    QString sql = QStringLiteral("SELECT\\DISTINCT\t\tImages.FolderID, Images.ImageID\\FROM\t\tFolders\\"
                                 "JOIN\t\tImages USING (FolderID)\\") +
                  Tail;
    sql.replace(QLatin1Char('\\'), QStringLiteral("\r\n"));
    return sql;
}

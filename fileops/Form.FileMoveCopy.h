// TFMoveCopy: the dialog that picks the destination folder of a move or copy: a folder tree
// linked with a path box, the bookmarks as favourites (with a button that adds the path shown)
// and, for copies, "Update database". GUI thread only.
#pragma once
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;
class TBookmarks;
class TFolderTreeFollower;

class TFMoveCopy : public QDialog {
public:
    // Bookmarks are the favourites; the dialog adds to them (the caller saves them).
    explicit TFMoveCopy(TBookmarks& Bookmarks, QWidget* Parent = nullptr);
    ~TFMoveCopy() override;

    // Captions for a move or a copy, the tree and the path box on Path, the favourites filled and
    // the first one equal to Path (ignoring case and a trailing "/") selected.
    void Init(const QString& Path, bool IsMove);
    // Fills the favourites with the bookmarks' paths.
    void FillFavourites();
    // Adds the path shown to the bookmarks (nothing when it is bookmarked already) and refills.
    void bFavsAddClick();
    // A chosen favourite becomes the path shown.
    void cmbFavouritesChange();
    // Shows Path in the path box, and in the tree (selected and scrolled to, as soon as the tree
    // has listed the levels down to it).
    void GoTo(const QString& Path);
    // The folder chosen: the path box's text.
    QString Path() const;

    QTreeView* Tree;
    QComboBox* FolderCombo;
    QComboBox* cmbFavourites;
    QPushButton* bFavsAdd;
    QCheckBox* cbUpdateDB;
    QPushButton* bAccept;
    QPushButton* bCancel;

private:
    TBookmarks& FBookmarks;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    QFileSystemModel* FModel;
    std::unique_ptr<TFolderTreeFollower> FFollower;
    bool FFollowing = false;
};

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "discovery/CameraAddress.h"

class CameraControl;
class ISettingsBackend;
class PageHost;
class QAbstractItemView;
class QInputDialog;
class QMenu;
class QWidget;

// Cameras that no search reaches (another subnet) added by address: the camera list's context
// menu and Ctrl+N open a dialog; the addresses are remembered in the user's settings and asked
// at every search; the same menu removes one. GUI thread only.
class CameraAddressMenu : public QObject {
public:
    // `control` yields the camera control, null once the page is detached; `search` starts a
    // search when the page allows one.
    CameraAddressMenu(QWidget& page, QAbstractItemView& list, PageHost& host,
                      ISettingsBackend& settings, std::function<CameraControl*()> control,
                      std::function<void()> search);

    QList<CameraAddress> Addresses() const { return addresses_; }
    // The context menu as it would open now; the caller owns it.
    QMenu* BuildMenu();
    // Opens the address dialog without waiting for it (the menu entry and Ctrl+N).
    QInputDialog* OpenAddDialog();
    // False, with the page's message shown, when `text` is no camera address. Once the address
    // was asked, a message tells when no camera of the maker's answered there.
    bool AddAddress(const QString& text);
    void RemoveAddress(const CameraAddress& address);

private:
    QString Text(const char* key) const;
    void Apply();
    // Called by followTimer_ until the added address has been asked.
    void CheckAddedAddress();

    QWidget& page_;
    QAbstractItemView& list_;
    PageHost& host_;
    ISettingsBackend& settings_;
    std::function<CameraControl*()> control_;
    std::function<void()> search_;
    QList<CameraAddress> addresses_;
    QTimer followTimer_;
    CameraAddress followed_;
    int followTicksLeft_ = 0;
};

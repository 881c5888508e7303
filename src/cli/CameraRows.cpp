/*
 * Copies each row of the upgrade page's camera list into a CameraRow, reading every column by its
 * CellKind, so the command line reports and chooses cameras as the page lists them.
 */
#include "cli/CameraRows.h"

#include "app/UpgradePageState.h"

std::vector<CameraRow> ListedCameras(const UpgradePageState& page) {
    const RowModel& cells = page.CameraRows();
    std::vector<CameraRow> cameras;
    for (int row = 0; row < cells.RowCount(); ++row) {
        CameraRow camera;
        camera.key = cells.CellText(row, CellKind::CAMERA_KEY);
        camera.name = cells.CellText(row, CellKind::CAMERA_NAME);
        camera.modelText = cells.CellText(row, CellKind::MODEL);
        camera.host = cells.CellText(row, CellKind::ADDRESS);
        camera.firmwareVersion = cells.CellText(row, CellKind::CURRENT_FIRMWARE);
        camera.latestFirmware = cells.CellText(row, CellKind::LATEST_FIRMWARE);
        camera.userName = cells.CellText(row, CellKind::USER_NAME);
        camera.password = cells.CellText(row, CellKind::PASSWORD);
        // The default-login flag and the error note come from the row itself, not from a text
        // cell.
        camera.defaultLogin = cells.IsPasswordFixed(row);
        camera.error = cells.PasswordNote(row);
        cameras.push_back(camera);
    }
    return cameras;
}

#include "platform/ui/CDialog.h"

#include "platform/ui/AfxQt.h"
#include "platform/ui/CDataExchange.h"
#include "platform/ui/CDialogWidget.h"
#include "platform/ui/CScrollBar.h"
#include "platform/ui/CWinApp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <memory>

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// Whether a template's window class is `name`, compared as the system compares class names:
// without regard to the case of ASCII letters.
bool IsWindowClass(LPCTSTR windowClass, std::u16string_view name)
{
    if (!windowClass)
        return false;
    const std::u16string_view cls(windowClass);
    if (cls.size() != name.size())
        return false;
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    for (std::size_t i = 0; i < cls.size(); ++i)
        if (upper(cls[i]) != upper(name[i]))
            return false;
    return true;
}

// The base units of a font as the platform takes them: the average width of the Latin letters
// and the height of a line.
void GetBaseUnits(const QFont& font, int& baseUnitX, int& baseUnitY)
{
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseUnitX = (alphabet / 26 + 1) / 2;
    baseUnitY = metrics.height();
}

CDialog* DialogOf(QWidget* control)
{
    return dynamic_cast<CDialog*>(CWnd::FromWidget(control));
}

UINT ScrollCodeOf(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return TB_BOTTOM;
    default:
        return TB_THUMBTRACK;
    }
}

// WM_HSCROLL from a trackbar to its dialog.
void SendScroll(CDialog& dialog, UINT nSBCode, int nPos)
{
    CScrollBar sender;
    AFX_MSGARGS args;
    args.message = WM_HSCROLL;
    args.nSBCode = nSBCode;
    args.nPos = (nSBCode == TB_THUMBTRACK || nSBCode == TB_THUMBPOSITION) ? static_cast<UINT>(nPos) : 0;
    args.pScrollBar = &sender;
    dialog.WindowProc(args);
}

// The control of one template item, made by the factory of its window class. A factory may
// change `rect`, the place the template gives in pixels, where the control needs another size.
using ControlFactory = QWidget* (*)(const CDialogItemResource& item, QWidget* dialog, CRect& rect);

QWidget* MakeButton(const CDialogItemResource& item, QWidget* dialog, CRect&)
{
    const DWORD type = item.style & 0x0F;
    const QString text = AfxToQString(item.text);
    if (type == BS_GROUPBOX) {
        auto* box = new QGroupBox(AfxStripMnemonics(text), dialog);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    auto* button = new QPushButton(text, dialog);
    button->setDefault(type == BS_DEFPUSHBUTTON);
    button->setAutoDefault(true);
    const int nID = item.id;
    QObject::connect(button, &QPushButton::clicked, button, [button, nID] {
        if (CDialog* owner = DialogOf(button))
            owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(nID));
    });
    return button;
}

QWidget* MakeEdit(const CDialogItemResource& item, QWidget* dialog, CRect&)
{
    auto* edit = new QLineEdit(AfxToQString(item.text), dialog);
    edit->setReadOnly((item.style & ES_READONLY) != 0);
    edit->setFrame((item.style & WS_BORDER) != 0 || (item.exStyle & WS_EX_CLIENTEDGE) != 0);
    return edit;
}

QWidget* MakeStatic(const CDialogItemResource& item, QWidget* dialog, CRect& rect)
{
    auto* label = new QLabel(dialog);
    label->setFocusPolicy(Qt::NoFocus);
    if ((item.style & 0x1F) == SS_ICON) {
        if (CWinApp* app = AfxGetApp())
            label->setPixmap(AfxIconOf(app->LoadIcon(item.resource)).pixmap(32, 32));
        // An icon static takes the icon's size, whatever the template says.
        rect.right = rect.left + 32;
        rect.bottom = rect.top + 32;
        return label;
    }
    const QString text = AfxToQString(item.text);
    label->setTextFormat(Qt::PlainText);
    label->setText((item.style & SS_NOPREFIX) ? text : AfxStripMnemonics(text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The stand-in font's proportions differ from the template's font: a one-line text gets
    // the width it needs rather than being cut.
    rect.right = rect.left + std::max<int>(rect.Width(), label->sizeHint().width());
    return label;
}

// A slider 0..100 that tells its dialog of every move as the platform's trackbar does.
QWidget* MakeTrackbar(const CDialogItemResource& item, QWidget* dialog, CRect&)
{
    auto* slider = new QSlider(Qt::Horizontal, dialog);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setPageStep(20);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval((item.style & TBS_AUTOTICKS) ? 1 : 0);
    slider->setTracking(true);
    auto lastCode = std::make_shared<UINT>(TB_THUMBTRACK);
    QObject::connect(slider, &QSlider::actionTriggered, slider, [lastCode](int action) { *lastCode = ScrollCodeOf(action); });
    QObject::connect(slider, &QSlider::valueChanged, slider, [slider, lastCode](int value) {
        CDialog* owner = DialogOf(slider);
        if (!owner)
            return;
        if (slider->isSliderDown()) {
            SendScroll(*owner, TB_THUMBTRACK, value);
        } else {
            SendScroll(*owner, *lastCode, value);
            SendScroll(*owner, TB_ENDTRACK, value);
        }
    });
    QObject::connect(slider, &QSlider::sliderReleased, slider, [slider] {
        if (CDialog* owner = DialogOf(slider)) {
            SendScroll(*owner, TB_THUMBPOSITION, slider->value());
            SendScroll(*owner, TB_ENDTRACK, slider->value());
        }
    });
    return slider;
}

// One row per window class a template may name.
constexpr struct
{
    std::u16string_view windowClass;
    ControlFactory make;
} kControlKinds[] = {
    {u"BUTTON", &MakeButton},
    {u"EDIT", &MakeEdit},
    {u"STATIC", &MakeStatic},
    {u"msctls_trackbar32", &MakeTrackbar},
};

// The control of a template item, placed (dialog units to pixels), in the dialog's font, shown
// or hidden as its style says, and reached by Tab when it is a tab stop. Null for a window class
// the layer does not offer.
QWidget* CreateControl(const CDialogItemResource& item, QWidget* dialog, int baseUnitX, int baseUnitY)
{
    for (const auto& kind : kControlKinds) {
        if (!IsWindowClass(item.windowClass, kind.windowClass))
            continue;
        CRect rect = CDialog::DialogUnitsToPixels(CRect(item.x, item.y, item.x + item.cx, item.y + item.cy), baseUnitX, baseUnitY);
        QWidget* control = kind.make(item, dialog, rect);
        // Made as a child of the dialog, the control already has the dialog's font.
        control->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        if (control->focusPolicy() != Qt::NoFocus)
            control->setFocusPolicy((item.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
        if (!(item.style & WS_VISIBLE))
            control->hide();
        return control;
    }
    return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_WM_CLOSE()
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CRect CDialog::DialogUnitsToPixels(const RECT& rect, int baseUnitX, int baseUnitY)
{
    return CRect(MulDiv(rect.left, baseUnitX, 4), MulDiv(rect.top, baseUnitY, 8), MulDiv(rect.right, baseUnitX, 4),
                 MulDiv(rect.bottom, baseUnitY, 8));
}

INT_PTR CDialog::DoModal()
{
    const CDialogResource* resource = AfxGetResourceHandle().FindDialog(m_nIDTemplate);
    if (!resource || GetWidget())
        return -1;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    auto* dialog = new CDialogWidget(owner && owner->GetWidget() ? owner->GetWidget()->window() : nullptr);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(AfxTitleToQt(resource->caption));

    // The font that stands in for the template's: the system's sans serif at its size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(resource->pointSize > 0 ? resource->pointSize : 8);
    dialog->setFont(font);
    int baseX = 0;
    int baseY = 0;
    GetBaseUnits(font, baseX, baseY);
    const CRect client = DialogUnitsToPixels(CRect(0, 0, resource->cx, resource->cy), baseX, baseY);
    dialog->setFixedSize(client.Width(), client.Height());

    m_controls.clear();
    QWidget* previousTabStop = nullptr;
    QWidget* firstTabStop = nullptr;
    for (const CDialogItemResource& item : resource->items) {
        QWidget* control = CreateControl(item, dialog, baseX, baseY);
        if (!control)
            continue;
        m_controls.push_back({item.id, control});
        if (item.style & WS_TABSTOP) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, control);
            else
                firstTabStop = control;
            previousTabStop = control;
        }
    }
    // Group boxes only frame their controls: below them, and not in the way of the mouse. A
    // slider or an edit, which has no words of its own, is named for assistive technology by the
    // box that frames it, as Qt names the controls inside a group box (here its siblings).
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
        box->lower();
        for (const Control& control : m_controls)
            if ((qobject_cast<QSlider*>(control.pWidget) || qobject_cast<QLineEdit*>(control.pWidget)) &&
                box->geometry().contains(control.pWidget->geometry()))
                control.pWidget->setAccessibleName(box->title());
    }

    AttachWidget(dialog);
    m_nModalResult = -1;
    if (OnInitDialog() && firstTabStop)
        firstTabStop->setFocus(Qt::TabFocusReason);
    const int execResult = dialog->exec();
    if (m_nModalResult == -1)
        m_nModalResult = execResult;
    const INT_PTR result = m_nModalResult;
    DestroyWindow();
    m_controls.clear();
    return result;
}

QWidget* CDialog::FindControl(int nID) const
{
    for (const Control& control : m_controls)
        if (control.nID == nID)
            return control.pWidget;
    return nullptr;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    if (auto* dialog = qobject_cast<QDialog*>(GetWidget()))
        dialog->done(nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*)
{
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnClose()
{
    SendMessage(WM_COMMAND, IDCANCEL);
}

CString CDialog::GetDlgItemText(int nID) const
{
    QWidget* control = FindControl(nID);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return AfxFromQString(edit->text());
    if (auto* label = qobject_cast<QLabel*>(control))
        return AfxFromQString(label->text());
    if (auto* button = qobject_cast<QPushButton*>(control))
        return AfxFromQString(button->text());
    return CString();
}

void CDialog::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    QWidget* control = FindControl(nID);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(AfxToQString(lpszString));
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(AfxToQString(lpszString));
    else if (auto* button = qobject_cast<QPushButton*>(control))
        button->setText(AfxToQString(lpszString));
}

int CDialog::GetSliderPos(int nID) const
{
    auto* slider = qobject_cast<QSlider*>(FindControl(nID));
    return slider ? slider->value() : 0;
}

void CDialog::SetSliderPos(int nID, int nPos)
{
    if (auto* slider = qobject_cast<QSlider*>(FindControl(nID))) {
        const QSignalBlocker quiet(slider);
        slider->setValue(nPos);
    }
}

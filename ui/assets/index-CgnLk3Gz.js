// Installer page: one screen state machine on top of `installerApi`, the only
// code that talks to the host window (WebView2 or the stdio stand-in).

const installerApi = (() => {
  const webview = window.chrome?.webview;
  const pending = new Map(); // request id -> { resolve, reject }
  const eventHandlers = new Map(); // event name -> Set of handlers
  let lastId = 0;

  webview?.addEventListener('message', (event) => {
    const message = event.data;
    if (!message || typeof message !== 'object') return;
    if (message.kind === 'answer') {
      const call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok === true) call.resolve(message.value);
      else call.reject(message.error);
    } else if (message.kind === 'event') {
      for (const handler of eventHandlers.get(message.event) ?? []) handler(message.payload);
    }
  });

  // Sends one message built around a fresh id and settles with the host's answer to that id.
  function request(build) {
    return new Promise((resolve, reject) => {
      if (!webview) {
        reject(new Error('The installer window host is not available.'));
        return;
      }
      const id = ++lastId;
      pending.set(id, { resolve, reject });
      try {
        webview.postMessage(build(id));
      } catch (error) {
        pending.delete(id);
        reject(error);
      }
    });
  }

  const invoke = (cmd, args = {}) => request((id) => ({ kind: 'invoke', id, cmd, args }));
  const dialog = (fields) => request((id) => ({ kind: 'dialog', id, ...fields }));

  function subscribe(name, handler) {
    if (!eventHandlers.has(name)) eventHandlers.set(name, new Set());
    eventHandlers.get(name).add(handler);
    return () => eventHandlers.get(name).delete(handler);
  }

  return {
    getState: () => invoke('installer_get_state'),

    // Resolves with the chosen folder, or null when the user cancelled.
    async selectDir(defaultPath) {
      const chosen = await dialog({ dialog: 'pickFolder', defaultPath });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      return path || null;
    },

    resolveSelectedDir: (selectedDir) => invoke('installer_resolve_selected_dir', { selectedDir }),
    install: (options) => invoke('installer_install', { options }),
    uninstall: (options) => invoke('installer_uninstall', { options }),
    minimize: () => invoke('installer_minimize').then(() => undefined),
    close: () => invoke('installer_close').then(() => undefined),

    // Modal yes/no question; resolves true only for "yes".
    confirm: (message) => dialog({ dialog: 'confirm', message }).then((answer) => answer === true),

    // Returns the function that ends the subscription; events after that are dropped.
    onProgress(handler) {
      let subscribed = true;
      const unsubscribe = subscribe('installer:progress', (payload) => {
        if (subscribed) handler(payload ?? {});
      });
      return () => {
        subscribed = false;
        unsubscribe();
      };
    },
  };
})();

const $ = (id) => document.getElementById(id);

// Disabled together while a command runs; the title-bar and finish buttons stay live.
const BUSY_CONTROLS = [
  'installBtn', 'uninstallBtn', 'browseBtn', 'cancelInstallBtn', 'cancelUninstallBtn',
  'desktopShortcut', 'startShortcut', 'runAfterInstall', 'cleanLocalData', 'installDirInput',
];

const PANEL_STEPS = {
  installView: 'setup',
  uninstallView: 'setup',
  progressView: 'progress',
  doneView: 'done',
};

const TICK_PATH = 'm15 29 9 9 18-21';
const CROSS_PATH = 'M18 18l20 20M38 18 18 38';
const AUTO_CLOSE_MS = 2200;

const state = {
  mode: 'install',
  appName: 'Tessaly',
  version: '1.0.0',
  installDir: '',
};
let autoCloseTimer = null;
let commandStarted = false;
let resultShown = false;
let questionOpen = false;

function showPanel(panelId) {
  for (const id of Object.keys(PANEL_STEPS)) $(id).classList.toggle('hidden', id !== panelId);
  for (const step of $('stepList').querySelectorAll('.step')) {
    step.classList.toggle('active', step.dataset.step === PANEL_STEPS[panelId]);
  }
}

function setBusy(busy) {
  for (const id of BUSY_CONTROLS) $(id).disabled = busy;
}

function errorText(error) {
  return typeof error?.message === 'string' ? error.message : String(error ?? '');
}

function renderProgress(record) {
  const raw = record.percent;
  const number = typeof raw === 'number' && !Number.isNaN(raw) ? raw : 0;
  const percent = Math.min(100, Math.max(0, number));
  $('progressFill').style.width = `${percent}%`;
  $('progressNumber').textContent = `${percent}%`;
  $('progressText').textContent = record.text || '';
}

// Paths as Windows compares them, near enough for a notice: case, separators and trailing separators aside.
function samePath(a, b) {
  const key = (path) => path.trim().replaceAll('/', '\\').replace(/\\+$/, '').toLowerCase();
  return key(a) === key(b);
}

// One uninstall entry serves one installation: a folder other than the registered
// one is refused while that one is installed, so the page says so at once and
// offers the registered folder.
function showRegisteredNotice() {
  const registered = state.mode === 'install' ? state.existingInstallDir : null;
  const elsewhere = Boolean(registered) && !samePath($('installDirInput').value, registered);
  $('registeredDirPath').textContent = registered ?? '';
  $('registeredDirNotice').classList.toggle('hidden', !elsewhere);
}

function applyState(received) {
  // A result on screen stays: a late state must not bring back a setup panel.
  if (resultShown) return;
  // A command started before the state arrived keeps its mode and its screen.
  const mode = state.mode;
  Object.assign(state, received);
  if (commandStarted) state.mode = mode;

  state.installDir = state.existingInstallDir || state.defaultInstallDir || '';
  $('windowTitle').textContent = `${state.appName} ${state.mode === 'uninstall' ? '卸载' : '安装'}`;
  $('heroTitle').textContent = state.appName;
  $('versionText').textContent = `版本 ${state.version}`;
  $('installDirInput').value = state.defaultInstallDir ?? '';
  $('uninstallPath').textContent = state.installDir || '未找到安装目录';
  showRegisteredNotice();
  if (!commandStarted) showPanel(state.mode === 'uninstall' ? 'uninstallView' : 'installView');
}

function startWork(mode, title) {
  commandStarted = true;
  setBusy(true);
  state.mode = mode;
  $('progressTitle').textContent = title;
  renderProgress({ percent: 0, text: '正在准备' });
  showPanel('progressView');
}

function showSuccess() {
  resultShown = true;
  setBusy(false);
  $('doneMark').classList.remove('failure');
  $('doneMarkIcon').querySelector('path').setAttribute('d', TICK_PATH);
  const uninstalling = state.mode === 'uninstall';
  $('doneTitle').textContent = uninstalling ? '卸载完成' : '安装完成';
  $('doneText').textContent = uninstalling
    ? '窗口关闭后将删除卸载程序本身，并再次检查程序目录、快捷方式和本地数据。'
    : 'Tessaly已经准备就绪。';
  showPanel('doneView');
  if (uninstalling) autoCloseTimer = setTimeout(closeWindow, AUTO_CLOSE_MS);
}

function showFailure(message) {
  resultShown = true;
  setBusy(false);
  $('doneMark').classList.add('failure');
  $('doneMarkIcon').querySelector('path').setAttribute('d', CROSS_PATH);
  $('doneTitle').textContent = state.mode === 'uninstall' ? '卸载未完成' : '安装未完成';
  $('doneText').textContent = message || '执行过程中遇到问题，请稍后重试。';
  showPanel('doneView');
}

async function finishWith(command) {
  try {
    const result = await command;
    // Only a real `true` is success: any other value is a failure to report.
    if (result?.ok === true) showSuccess();
    else showFailure(result?.message);
  } catch (error) {
    showFailure(errorText(error));
  }
}

// The host may already be gone when it is asked to close or minimise; nothing is left to show then.
function closeWindow() {
  installerApi.close().catch(() => {});
}

async function browse() {
  try {
    const chosen = await installerApi.selectDir($('installDirInput').value);
    if (chosen === null) return;
    $('installDirInput').value = await installerApi.resolveSelectedDir(chosen);
    showRegisteredNotice();
  } catch (error) {
    showFailure(errorText(error));
  }
}

function install() {
  startWork('install', '正在安装');
  return finishWith(installerApi.install({
    installDir: $('installDirInput').value.trim(),
    createDesktopShortcut: $('desktopShortcut').checked,
    createStartMenuShortcut: $('startShortcut').checked,
    runAfterInstall: $('runAfterInstall').checked,
  }));
}

async function uninstall() {
  // The question travels as a message, so the page itself must ignore clicks while it is open.
  if (questionOpen) return;
  const cleanLocalData = $('cleanLocalData').checked;
  const question = [
    `确定要卸载 ${state.appName} 吗？`,
    '',
    '将删除程序文件、系统登记信息和快捷方式，并会先关闭正在运行的程序。',
    cleanLocalData ? '你已选择同时清理本地缓存和下载记录。' : '本地缓存和下载记录将会保留。',
  ].join('\n');

  let confirmed;
  questionOpen = true;
  try {
    confirmed = await installerApi.confirm(question);
  } catch (error) {
    showFailure(errorText(error));
    return;
  } finally {
    questionOpen = false;
  }
  if (!confirmed) return;

  startWork('uninstall', '正在卸载');
  await finishWith(installerApi.uninstall({ installDir: state.installDir, cleanLocalData }));
}

$('minimizeBtn').addEventListener('click', () => installerApi.minimize().catch(() => {}));
$('closeBtn').addEventListener('click', closeWindow);
$('cancelInstallBtn').addEventListener('click', closeWindow);
$('cancelUninstallBtn').addEventListener('click', closeWindow);
$('finishCloseBtn').addEventListener('click', () => {
  clearTimeout(autoCloseTimer);
  autoCloseTimer = null;
  closeWindow();
});
$('browseBtn').addEventListener('click', browse);
$('installDirInput').addEventListener('input', showRegisteredNotice);
$('useRegisteredDirBtn').addEventListener('click', () => {
  $('installDirInput').value = state.existingInstallDir;
  showRegisteredNotice();
});
$('installBtn').addEventListener('click', install);
$('uninstallBtn').addEventListener('click', uninstall);

installerApi.onProgress(renderProgress);
installerApi.getState().then(applyState, (error) => {
  if (commandStarted) return;
  state.mode = 'install';
  showFailure(errorText(error));
});

// The folder picker and the yes/no question that a person answers in the
// preview: small modals of the preview's own, drawn above the page.

// Runs in the page: a modal above it, in a shadow root of its own (its styles and
// the page's stay apart).
function askInPage({ kind, text, value }) {
  return new Promise((resolve) => {
    const host = document.createElement('div');
    const root = host.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>
      .back { position: fixed; inset: 0; background: rgb(0 0 0 / .55); display: grid; place-items: center; z-index: 2147483647; }
      form { background: #1d2530; color: #e8eef5; font: 14px system-ui, sans-serif; padding: 20px; border-radius: 10px;
             width: 440px; box-shadow: 0 10px 40px rgb(0 0 0 / .5); display: grid; gap: 14px; }
      p { margin: 0; white-space: pre-wrap; line-height: 1.5; }
      input { font: inherit; padding: 8px; border-radius: 6px; border: 1px solid #4a5564; background: #10161d; color: inherit; }
      form div { display: flex; justify-content: end; gap: 10px; }
      button { font: inherit; padding: 6px 18px; border-radius: 6px; border: 0; cursor: pointer; }
      button[value=yes] { background: #2fd3b5; color: #062019; }
    </style>
    <div class="back"><form method="dialog"><p></p><input hidden><div>
      <button type="button" value="no"></button><button type="submit" value="yes"></button></div></form></div>`;
    const input = root.querySelector('input');
    root.querySelector('p').textContent = text;
    const [no, yes] = root.querySelectorAll('button');
    no.textContent = kind === 'confirm' ? '否' : '取消';
    yes.textContent = kind === 'confirm' ? '是' : '确定';
    if (kind === 'pickFolder') {
      input.hidden = false;
      input.value = value;
    }
    const finish = (answer) => {
      host.remove();
      resolve(answer);
    };
    no.addEventListener('click', () => finish(kind === 'confirm' ? false : null));
    root.querySelector('form').addEventListener('submit', (event) => {
      event.preventDefault();
      finish(kind === 'confirm' ? true : input.value.trim() || null);
    });
    document.body.append(host);
    (kind === 'pickFolder' ? input : yes).focus();
  });
}

/** The `dialogs` of a Relay whose window a person uses. */
export const dialogsForPerson = {
  pickFolder: (m, relay) => relay.page.evaluate(askInPage, { kind: 'pickFolder', text: '选择目录（Wine 中的路径）', value: m.defaultPath ?? '' }),
  confirm: (m, relay) => relay.page.evaluate(askInPage, { kind: 'confirm', text: m.message }),
};

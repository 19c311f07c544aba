<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>Agent</name>
    <message>
        <source>Other editor</source>
        <translation>Другой редактор</translation>
    </message>
    <message>
        <source>Ordinary chat</source>
        <translation>Обычный чат</translation>
    </message>
    <message>
        <source>command </source>
        <translation>команда </translation>
    </message>
    <message>
        <source>Cursor, Copilot, Zed…</source>
        <translation>Cursor, Copilot, Zed…</translation>
    </message>
    <message>
        <source>In the terminal and the editor type $tolvan; in the Codex app /tolvan works too.</source>
        <translation>В терминале и редакторе введите $tolvan; в приложении Codex работает и /tolvan.</translation>
    </message>
    <message>
        <source>Screenshots go into the project; /tolvan reads them with your notes.</source>
        <translation>Скриншоты попадают в проект; /tolvan читает их вместе с вашими заметками.</translation>
    </message>
    <message>
        <source>Screenshots go into the project; $tolvan reads them with your notes.</source>
        <translation>Скриншоты попадают в проект; $tolvan читает их вместе с вашими заметками.</translation>
    </message>
    <message>
        <source>Cursor, Copilot, Zed… — the same, through /tolvan.</source>
        <translation>Cursor, Copilot, Zed… — так же, через /tolvan.</translation>
    </message>
    <message>
        <source>ChatGPT, Claude, Gemini… — one picture with your words, Ctrl+V in the chat.</source>
        <translation>ChatGPT, Claude, Gemini… — одна картинка с вашими словами, Ctrl+V в чате.</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Tolvan cannot take screenshots yet — allow it</source>
        <translation>Tolvan пока не может делать скриншоты — разрешите</translation>
    </message>
    <message>
        <source>Restart Tolvan — screen capture works after a restart</source>
        <translation>Перезапустите Tolvan — съёмка экрана заработает после перезапуска</translation>
    </message>
</context>
<context>
    <name>AppMode</name>
    <message>
        <source>Build</source>
        <translation>Разработка</translation>
    </message>
    <message>
        <source>Review</source>
        <translation>Проверка</translation>
    </message>
    <message>
        <source>I make a project and give screenshots to an AI agent</source>
        <translation>Я делаю проект и даю скриншоты ИИ-агенту</translation>
    </message>
    <message>
        <source>I check someone&apos;s work and send edits</source>
        <translation>Я проверяю чужую работу и отправляю правки</translation>
    </message>
</context>
<context>
    <name>CaptureBackend</name>
    <message>
        <source>The screen to capture is not there any more.</source>
        <translation>Экрана для снимка больше нет.</translation>
    </message>
    <message>
        <source>The screen could not be read. Details are in the log.</source>
        <translation>Не удалось прочитать экран. Подробности — в журнале.</translation>
    </message>
</context>
<context>
    <name>ChatOutput</name>
    <message>
        <source>Only the picture</source>
        <translation>Только картинка</translation>
    </message>
    <message>
        <source>Notes on the picture</source>
        <translation>Заметки на картинке</translation>
    </message>
    <message>
        <source>Picture, then notes as text</source>
        <translation>Картинка, затем заметки текстом</translation>
    </message>
</context>
<context>
    <name>ChatPicture</name>
    <message>
        <source>Area %1</source>
        <translation>Область %1</translation>
    </message>
    <message>
        <source>Whole screen</source>
        <translation>Весь экран</translation>
    </message>
</context>
<context>
    <name>Delivery</name>
    <message>
        <source>In the series — %1 is not in the project yet</source>
        <translation>В серии — %1 в проекте пока нет</translation>
    </message>
    <message>
        <source>In the series — %1 in %2</source>
        <translation>В серии — %1 в %2</translation>
    </message>
    <message>
        <source>In the series — %1 in your editor</source>
        <translation>В серии — %1 в вашем редакторе</translation>
    </message>
    <message>
        <source>In the clipboard — Ctrl+V in %1</source>
        <translation>В буфере обмена — Ctrl+V в %1</translation>
    </message>
    <message>
        <source>In the clipboard — Ctrl+V in your editor</source>
        <translation>В буфере обмена — Ctrl+V в вашем редакторе</translation>
    </message>
    <message>
        <source>The screenshot is in the project, but %1 is not there yet — add it in Tolvan Settings → Agent. Until then, Ctrl+V in %2</source>
        <translation>Скриншот в проекте, но %1 там пока нет — добавьте его в Tolvan: Настройки → Агент. А пока — Ctrl+V в %2</translation>
    </message>
    <message>
        <source>The screenshot is in the project, but %1 is not there yet — add it in Tolvan Settings → Agent. Until then, Ctrl+V in your editor</source>
        <translation>Скриншот в проекте, но %1 там пока нет — добавьте его в Tolvan: Настройки → Агент. А пока — Ctrl+V в вашем редакторе</translation>
    </message>
    <message>
        <source>The screenshot is in the project — type %1 in %2</source>
        <translation>Скриншот в проекте — введите %1 в %2</translation>
    </message>
    <message>
        <source>The screenshot is in the project — type %1 in your editor</source>
        <translation>Скриншот в проекте — введите %1 в вашем редакторе</translation>
    </message>
    <message>
        <source>The screenshot is in the clipboard — press Ctrl+V in %1</source>
        <translation>Скриншот в буфере обмена — нажмите Ctrl+V в %1</translation>
    </message>
    <message>
        <source>The screenshot is in the clipboard — press Ctrl+V in your editor</source>
        <translation>Скриншот в буфере обмена — нажмите Ctrl+V в вашем редакторе</translation>
    </message>
    <message>
        <source>Now press Ctrl+V in the chat</source>
        <translation>Теперь нажмите Ctrl+V в чате</translation>
    </message>
    <message>
        <source>When you are done — Review and send… in the Tolvan menu</source>
        <translation>Когда закончите — «Проверить и отправить…» в меню Tolvan</translation>
    </message>
    <message>
        <source>%1 is not in the project yet — add it in Settings → Agent</source>
        <translation>%1 в проекте пока нет — добавьте его в Настройки → Агент</translation>
    </message>
    <message>
        <source>type %1 in %2</source>
        <translation>введите %1 в %2</translation>
    </message>
    <message>
        <source>type %1 in your editor</source>
        <translation>введите %1 в вашем редакторе</translation>
    </message>
    <message>
        <source>Ctrl+V in %1</source>
        <translation>Ctrl+V в %1</translation>
    </message>
    <message>
        <source>Ctrl+V in your editor</source>
        <translation>Ctrl+V в вашем редакторе</translation>
    </message>
    <message>
        <source>send it from the Tolvan menu when you are done</source>
        <translation>когда закончите, отправьте из меню Tolvan</translation>
    </message>
    <message>
        <source>Note in the clipboard — paste it into %1 with Ctrl+V</source>
        <translation>Заметка в буфере обмена — вставьте её в %1 через Ctrl+V</translation>
    </message>
    <message>
        <source>Note in the clipboard — paste it into your editor with Ctrl+V</source>
        <translation>Заметка в буфере обмена — вставьте её в редактор через Ctrl+V</translation>
    </message>
</context>
<context>
    <name>Device</name>
    <message>
        <source>%1 GB</source>
        <translation>%1 ГБ</translation>
    </message>
</context>
<context>
    <name>EditState</name>
    <message>
        <source>Sent</source>
        <translation>Отправлено</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Новая</translation>
    </message>
    <message>
        <source>Accepted</source>
        <translation>Принята</translation>
    </message>
    <message>
        <source>Declined</source>
        <translation>Отклонена</translation>
    </message>
    <message>
        <source>In work</source>
        <translation>В работе</translation>
    </message>
    <message>
        <source>Done — please check</source>
        <translation>Готово — проверьте</translation>
    </message>
    <message>
        <source>Returned</source>
        <translation>Возвращена</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Закрыта</translation>
    </message>
</context>
<context>
    <name>FeedbackInbox</name>
    <message>
        <source>These edits were accepted into %1 before Tolvan stopped; they are there.</source>
        <translation>Эти правки были приняты в %1 до того, как Tolvan остановился; они уже там.</translation>
    </message>
    <message>
        <source>An accept of these edits into %1 stopped midway, and that folder cannot be read now. Connect it again and accept once more, or decline the edits.</source>
        <translation>Принятие этих правок в %1 прервалось на полпути, а эта папка сейчас недоступна. Подключите её снова и примите правки ещё раз или отклоните их.</translation>
    </message>
    <message>
        <source>The edits could not be made ready to accept: %1</source>
        <translation>Не удалось подготовить правки к принятию: %1</translation>
    </message>
    <message>
        <source>The folder for accepted edits could not be made: %1</source>
        <translation>Не удалось создать папку для принятых правок: %1</translation>
    </message>
    <message>
        <source>The project&apos;s %1 folder is a link leading out of the project; nothing was written.</source>
        <translation>Папка %1 проекта — ссылка за пределы проекта; ничего не записано.</translation>
    </message>
    <message>
        <source>The edits could not be copied into the project: %1</source>
        <translation>Не удалось скопировать правки в проект: %1</translation>
    </message>
    <message>
        <source>The feedback text of the edits could not be read.</source>
        <translation>Не удалось прочитать текст отзыва к правкам.</translation>
    </message>
    <message>
        <source>feedback.md could not be written: %1</source>
        <translation>Не удалось записать feedback.md: %1</translation>
    </message>
    <message>
        <source>feedback.json could not be written: %1</source>
        <translation>Не удалось записать feedback.json: %1</translation>
    </message>
    <message>
        <source>These edits were already received.</source>
        <translation>Эти правки уже получены.</translation>
    </message>
    <message>
        <source>The invite for these edits was revoked.</source>
        <translation>Приглашение для этих правок отозвано.</translation>
    </message>
    <message>
        <source>These edits come with an invite that another person already used.</source>
        <translation>Эти правки пришли по приглашению, которым уже воспользовался другой человек.</translation>
    </message>
    <message>
        <source>This package was not made for this computer.</source>
        <translation>Этот пакет сделан не для этого компьютера.</translation>
    </message>
    <message>
        <source>The package is damaged or was changed on the way.</source>
        <translation>Пакет повреждён или изменён в пути.</translation>
    </message>
    <message>
        <source>%1 sent an edit back with a comment — type /fixes in your editor to make it again</source>
        <translation>%1 вернул(а) правку с комментарием — введите /fixes в своём редакторе, чтобы переделать её</translation>
    </message>
    <message>
        <source>%1 sent an edit back with a comment — type %2 in %3 to make it again</source>
        <translation>%1 вернул(а) правку с комментарием — введите %2 в %3, чтобы переделать её</translation>
    </message>
    <message>
        <source>An edit came back</source>
        <translation>Правка вернулась</translation>
    </message>
    <message>
        <source>%1 accepted an edit — it is closed</source>
        <translation>%1 принял(а) правку — она закрыта</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n скриншот</numerusform>
            <numerusform>%n скриншота</numerusform>
            <numerusform>%n скриншотов</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FeedbackPackage</name>
    <message>
        <source>Could not create the folder %1: %2</source>
        <translation>Не удалось создать папку %1: %2</translation>
    </message>
    <message>
        <source>Too many images: %1. A package holds at most 40.</source>
        <translation>Слишком много изображений: %1. В пакете их не больше 40.</translation>
    </message>
    <message>
        <source>The package is too big: %1 MB. At most 25 MB.</source>
        <translation>Пакет слишком большой: %1 МБ. Можно не больше 25 МБ.</translation>
    </message>
    <message>
        <source>There is nothing to send.</source>
        <translation>Отправлять нечего.</translation>
    </message>
    <message>
        <source>Could not pack the edits.</source>
        <translation>Не удалось упаковать правки.</translation>
    </message>
    <message>
        <source>Tolvan could not make its keys: the keyring refused.</source>
        <translation>Tolvan не смог создать свои ключи: связка ключей отказала.</translation>
    </message>
    <message>
        <source>This package was not made for this computer.</source>
        <translation>Этот пакет сделан не для этого компьютера.</translation>
    </message>
    <message>
        <source>The package is damaged or was changed on the way.</source>
        <translation>Пакет повреждён или изменён в пути.</translation>
    </message>
    <message>
        <source>Could not write the package&apos;s records: %1</source>
        <translation>Не удалось записать данные пакета: %1</translation>
    </message>
    <message>
        <source>Could not sign the package.</source>
        <translation>Не удалось подписать пакет.</translation>
    </message>
    <message>
        <source>Could not seal the package.</source>
        <translation>Не удалось запечатать пакет.</translation>
    </message>
</context>
<context>
    <name>HotKeyChoice</name>
    <message>
        <source>Off</source>
        <translation>Выключено</translation>
    </message>
</context>
<context>
    <name>IconPlace</name>
    <message>
        <source>In the tray</source>
        <translation>В трее</translation>
    </message>
    <message>
        <source>In the taskbar</source>
        <translation>На панели задач</translation>
    </message>
    <message>
        <source>In the tray and the taskbar</source>
        <translation>В трее и на панели задач</translation>
    </message>
</context>
<context>
    <name>InviteStore</name>
    <message>
        <source>Tolvan could not make its keys: the keyring refused.</source>
        <translation>Tolvan не смог создать свои ключи: связка ключей отказала.</translation>
    </message>
    <message>
        <source>Tolvan could not sign the invite.</source>
        <translation>Tolvan не смог подписать приглашение.</translation>
    </message>
    <message>
        <source>Tolvan could not save the invite, so it was not made.</source>
        <translation>Tolvan не смог сохранить приглашение, поэтому оно не создано.</translation>
    </message>
    <message>
        <source>No project</source>
        <translation>Без проекта</translation>
    </message>
</context>
<context>
    <name>LauncherItem</name>
    <message>
        <source>Screenshot</source>
        <translation>Скриншот</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Вся страница</translation>
    </message>
    <message>
        <source>Notes along a page</source>
        <translation>Заметки по странице</translation>
    </message>
    <message>
        <source>Note without a screenshot</source>
        <translation>Заметка без скриншота</translation>
    </message>
    <message>
        <source>Pin an area</source>
        <translation>Закрепить область</translation>
    </message>
    <message>
        <source>Unpin the area</source>
        <translation>Открепить область</translation>
    </message>
    <message>
        <source>Edits</source>
        <translation>Правки</translation>
    </message>
    <message>
        <source>My edits</source>
        <translation>Мои правки</translation>
    </message>
    <message>
        <source>Mode: Build</source>
        <translation>Режим: Разработка</translation>
    </message>
    <message>
        <source>Mode: Review</source>
        <translation>Режим: Проверка</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Select a place and say what is wrong — the shot with your note goes into the draft.</source>
        <translation>Выделите место и скажите, что не так — снимок с вашей заметкой попадёт в черновик.</translation>
    </message>
    <message>
        <source>Select a place and say what is wrong — the agent gets the picture with your note.</source>
        <translation>Выделите место и скажите, что не так — агент получит картинку с вашей заметкой.</translation>
    </message>
    <message>
        <source>The whole page by scrolling — into the draft for the maker.</source>
        <translation>Вся страница с прокруткой — в черновик для автора.</translation>
    </message>
    <message>
        <source>The whole page by scrolling, cut into parts the agent can read.</source>
        <translation>Вся страница с прокруткой, нарезанная на части, которые агент может прочитать.</translation>
    </message>
    <message>
        <source>Scroll and mark places as you go — the maker gets the whole page and each place with its note.</source>
        <translation>Прокручивайте и отмечайте места по ходу — автор получит всю страницу и каждое место с заметкой.</translation>
    </message>
    <message>
        <source>Scroll and mark places as you go — the agent gets the whole page and each place with its note.</source>
        <translation>Прокручивайте и отмечайте места по ходу — агент получит всю страницу и каждое место с заметкой.</translation>
    </message>
    <message>
        <source>Say or type a thought — it goes to the agent with the screenshots.</source>
        <translation>Скажите или напишите мысль — она уйдёт агенту вместе со скриншотами.</translation>
    </message>
    <message>
        <source>Say or type a thought — it goes to the clipboard for your agent.</source>
        <translation>Скажите или напишите мысль — она попадёт в буфер обмена для вашего агента.</translation>
    </message>
    <message>
        <source>A frame that stays on screen: the next shot takes it without selecting again.</source>
        <translation>Рамка остаётся на экране: следующий снимок возьмёт её без повторного выделения.</translation>
    </message>
    <message>
        <source>Removes the frame that stays on screen.</source>
        <translation>Убирает рамку, закреплённую на экране.</translation>
    </message>
    <message>
        <source>Edits from your reviewers and where each one stands.</source>
        <translation>Правки от ваших проверяющих и состояние каждой.</translation>
    </message>
    <message>
        <source>What you sent and where it stands.</source>
        <translation>Что вы отправили и в каком оно состоянии.</translation>
    </message>
    <message>
        <source>Your own projects: shots go to the agent. Click to switch to Review — edits on someone else&apos;s work, by invite.</source>
        <translation>Ваши собственные проекты: снимки уходят агенту. Нажмите, чтобы перейти в Проверку — правки к чужой работе по приглашению.</translation>
    </message>
    <message>
        <source>Someone else&apos;s work: shots go into the draft of edits. Click to switch to Build — your own projects.</source>
        <translation>Чужая работа: снимки попадают в черновик правок. Нажмите, чтобы перейти в Разработку — ваши собственные проекты.</translation>
    </message>
    <message>
        <source>The key, the agent, the project and where the Tolvan icon shows.</source>
        <translation>Клавиша, агент, проект и где показывается значок Tolvan.</translation>
    </message>
</context>
<context>
    <name>LauncherNews</name>
    <message>
        <source>Tolvan %@ is out — install</source>
        <translation>Вышел Tolvan %@ — установить</translation>
    </message>
    <message>
        <source>Edits waiting: %lld</source>
        <translation>Ждут правки: %lld</translation>
    </message>
    <message>
        <source>My edits: %lld to check</source>
        <translation>Мои правки: %lld на проверку</translation>
    </message>
    <message>
        <source>Sent back to redo: %lld</source>
        <translation>Возвращено на доработку: %lld</translation>
    </message>
</context>
<context>
    <name>LauncherProjectMenu</name>
    <message>
        <source>Screenshots go to</source>
        <translation>Скриншоты идут в</translation>
    </message>
    <message>
        <source>Move this series to</source>
        <translation>Перенести эту серию в</translation>
    </message>
    <message>
        <source>Choose project folder…</source>
        <translation>Выбрать папку проекта…</translation>
    </message>
    <message>
        <source>No project</source>
        <translation>Без проекта</translation>
    </message>
    <message>
        <source>Other folder…</source>
        <translation>Другая папка…</translation>
    </message>
</context>
<context>
    <name>LauncherSeries</name>
    <message>
        <source>No project</source>
        <translation>Без проекта</translation>
    </message>
    <message>
        <source>read by the agent</source>
        <translation>прочитано агентом</translation>
    </message>
    <message>
        <source>in the clipboard</source>
        <translation>в буфере обмена</translation>
    </message>
    <message>
        <source>waiting for %@</source>
        <translation>ждёт %@</translation>
    </message>
</context>
<context>
    <name>LoginItem</name>
    <message>
        <source>The folder %1 cannot be made.</source>
        <translation>Не удаётся создать папку %1.</translation>
    </message>
</context>
<context>
    <name>Loupe</name>
    <message>
        <source>x %1  y %2</source>
        <translation>x %1  y %2</translation>
    </message>
</context>
<context>
    <name>Mailbox</name>
    <message>
        <source>The invite is no longer valid: ask for a new link.</source>
        <translation>Приглашение больше не действует: попросите новую ссылку.</translation>
    </message>
    <message>
        <source>Another person already used this invite: ask for a new link.</source>
        <translation>Этим приглашением уже воспользовался другой человек: попросите новую ссылку.</translation>
    </message>
    <message>
        <source>The package is too big: at most 25 MB.</source>
        <translation>Пакет слишком большой: не больше 25 МБ.</translation>
    </message>
    <message>
        <source>Too many packages today with this invite. Try again tomorrow.</source>
        <translation>Сегодня по этому приглашению отправлено слишком много пакетов. Попробуйте завтра.</translation>
    </message>
    <message>
        <source>The recipient&apos;s inbox is full. Ask them to open Tolvan.</source>
        <translation>Входящие получателя переполнены. Попросите его открыть Tolvan.</translation>
    </message>
    <message>
        <source>Could not reach Tolvan&apos;s mailbox. Check the internet connection, or save the edits as a file.</source>
        <translation>Не удалось связаться с почтовым ящиком Tolvan. Проверьте подключение к интернету или сохраните правки в файл.</translation>
    </message>
    <message>
        <source>Tolvan&apos;s mailbox is busy right now. Try again in a minute.</source>
        <translation>Почтовый ящик Tolvan сейчас занят. Попробуйте через минуту.</translation>
    </message>
    <message>
        <source>The developer&apos;s mailbox is not taking feedback right now. Try again later.</source>
        <translation>Почтовый ящик разработчика сейчас не принимает отзывы. Попробуйте позже.</translation>
    </message>
    <message>
        <source>The mailbox refused the edits (%1).</source>
        <translation>Почтовый ящик отклонил правки (%1).</translation>
    </message>
    <message>
        <source>Tolvan could not make its keys: the keyring refused.</source>
        <translation>Tolvan не смог создать свои ключи: связка ключей отказала.</translation>
    </message>
    <message>
        <source>Could not sign the request to the mailbox.</source>
        <translation>Не удалось подписать запрос к почтовому ящику.</translation>
    </message>
    <message>
        <source>The mailbox&apos;s answer or the request could not be read or written.</source>
        <translation>Не удалось прочитать ответ почтового ящика или составить запрос.</translation>
    </message>
</context>
<context>
    <name>MailboxNews</name>
    <message>
        <source>Feedback from a Tolvan buyer</source>
        <translation>Отзыв покупателя Tolvan</translation>
    </message>
    <message>
        <source>New edits</source>
        <translation>Новые правки</translation>
    </message>
    <message>
        <source>%@ · screenshots: %lld</source>
        <translation>%@ · скриншотов: %lld</translation>
    </message>
    <message>
        <source>Feedback from %@, a Tolvan buyer — open it in the island or the menu</source>
        <translation>Отзыв от %@, покупателя Tolvan — откройте его в острове или в меню</translation>
    </message>
    <message numerus="yes">
        <source>Edits from %@: %n screenshots — open them in the island or the menu</source>
        <translation>
            <numerusform>Правки от %@: %n скриншот — откройте их в острове или в меню</numerusform>
            <numerusform>Правки от %@: %n скриншота — откройте их в острове или в меню</numerusform>
            <numerusform>Правки от %@: %n скриншотов — откройте их в острове или в меню</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MarkTool</name>
    <message>
        <source>Point</source>
        <translation>Точка</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Рамка</translation>
    </message>
    <message>
        <source>Oval</source>
        <translation>Овал</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>Стрелка</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>Маркер</translation>
    </message>
</context>
<context>
    <name>ModifierKey</name>
    <message>
        <source>left Ctrl</source>
        <translation>левый Ctrl</translation>
    </message>
    <message>
        <source>right Ctrl</source>
        <translation>правый Ctrl</translation>
    </message>
    <message>
        <source>left Shift</source>
        <translation>левый Shift</translation>
    </message>
    <message>
        <source>right Shift</source>
        <translation>правый Shift</translation>
    </message>
    <message>
        <source>left Super</source>
        <translation>левый Super</translation>
    </message>
    <message>
        <source>right Super</source>
        <translation>правый Super</translation>
    </message>
    <message>
        <source>left Alt</source>
        <translation>левый Alt</translation>
    </message>
    <message>
        <source>right Alt</source>
        <translation>правый Alt</translation>
    </message>
    <message>
        <source>fn</source>
        <translation>fn</translation>
    </message>
    <message>
        <source>left</source>
        <translation>левый</translation>
    </message>
    <message>
        <source>right</source>
        <translation>правый</translation>
    </message>
</context>
<context>
    <name>NotchLauncher</name>
    <message>
        <source>Project</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>The screenshots go here. Click to choose another project or to move the series into one.</source>
        <translation>Скриншоты идут сюда. Нажмите, чтобы выбрать другой проект или перенести в него серию.</translation>
    </message>
    <message>
        <source>No project folder is chosen: the screenshots go to the clipboard. Click to choose one.</source>
        <translation>Папка проекта не выбрана: скриншоты идут в буфер обмена. Нажмите, чтобы выбрать её.</translation>
    </message>
</context>
<context>
    <name>NotchPage</name>
    <message>
        <source>Show</source>
        <translation>Показ</translation>
    </message>
    <message>
        <source>Quick ways</source>
        <translation>Быстрые действия</translation>
    </message>
    <message>
        <source>Tolvan in the island</source>
        <translation>Tolvan в острове</translation>
    </message>
    <message>
        <source>Hints, the microphone and messages show in the island at the top of the screen, around the notch if there is one; pointing at it opens the quick ways.</source>
        <translation>Подсказки, микрофон и сообщения показываются в острове вверху экрана, вокруг выреза, если он есть; наведение на него открывает быстрые действия.</translation>
    </message>
    <message>
        <source>Show that Tolvan is ready</source>
        <translation>Показывать, что Tolvan готов</translation>
    </message>
    <message>
        <source>Violet dots — ready for a shot; orange — something new; red — Tolvan cannot capture yet.</source>
        <translation>Фиолетовые точки — готов к снимку; оранжевая — есть новое; красная — Tolvan пока не может снимать.</translation>
    </message>
    <message>
        <source>Without a notch — at the top centre</source>
        <translation>Без выреза — вверху по центру</translation>
    </message>
    <message>
        <source>On other screens it sits at the top centre; push the pointer to the very top to open it.</source>
        <translation>На других экранах он находится вверху по центру; доведите указатель до самого верха, чтобы открыть его.</translation>
    </message>
    <message>
        <source>Small island always on screen</source>
        <translation>Маленький остров всегда на экране</translation>
    </message>
    <message>
        <source>Without a notch, three dots at the middle of the top edge show that Tolvan is ready; point at them and the quick ways open. Off: the island hides, and the quick ways open when the pointer is pushed into the top edge there.</source>
        <translation>Без выреза три точки посередине верхнего края показывают, что Tolvan готов; наведите на них — откроются быстрые действия. Выключено: остров скрыт, а быстрые действия открываются, когда указатель доведён до верхнего края там.</translation>
    </message>
    <message>
        <source>Order the island&apos;s icons by use</source>
        <translation>Упорядочивать значки острова по использованию</translation>
    </message>
    <message>
        <source>What you use more moves to the front, at most once a day.</source>
        <translation>То, чем вы пользуетесь чаще, перемещается вперёд — не чаще раза в день.</translation>
    </message>
    <message>
        <source>always first</source>
        <translation>всегда первым</translation>
    </message>
    <message>
        <source>Move up</source>
        <translation>Выше</translation>
    </message>
    <message>
        <source>Move down</source>
        <translation>Ниже</translation>
    </message>
    <message>
        <source>beside Settings</source>
        <translation>рядом с настройками</translation>
    </message>
    <message>
        <source>Turn off what you do not use; with the order by use off, arrange the icons yourself. The counts stay on this computer.</source>
        <translation>Выключите то, чем не пользуетесь; когда порядок по использованию выключен, расставьте значки сами. Счётчики остаются на этом компьютере.</translation>
    </message>
</context>
<context>
    <name>Notify</name>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
</context>
<context>
    <name>PageCapture</name>
    <message>
        <source>The screen with the page could not be read.</source>
        <translation>Не удалось прочитать экран со страницей.</translation>
    </message>
    <message>
        <source>The page could not be captured.</source>
        <translation>Не удалось сделать снимок страницы.</translation>
    </message>
</context>
<context>
    <name>PermissionStatusRow</name>
    <message>
        <source>On</source>
        <translation>Включено</translation>
    </message>
    <message>
        <source>Needs restart</source>
        <translation>Нужен перезапуск</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>Перезапустить</translation>
    </message>
</context>
<context>
    <name>PermissionWatcher</name>
    <message>
        <source>Tolvan reads its keys through the X Input 2 extension of the X server, and this session offers none. Log in to an X11 session (not Wayland) and start Tolvan again.</source>
        <translation>Tolvan читает свои клавиши через расширение X Input 2 X-сервера, а в этом сеансе его нет. Войдите в сеанс X11 (не Wayland) и запустите Tolvan снова.</translation>
    </message>
    <message>
        <source>Tolvan cannot read the screen from the X server. Start Tolvan inside an X11 session on the display you want to capture, then try again.</source>
        <translation>Tolvan не может прочитать экран с X-сервера. Запустите Tolvan в сеансе X11 на том дисплее, который нужно снимать, и попробуйте снова.</translation>
    </message>
    <message>
        <source>No microphone is available. Connect one and check in the system settings for sound that it is listed as an input; the sound server (PipeWire or PulseAudio) must be running.</source>
        <translation>Микрофон недоступен. Подключите его и проверьте в системных настройках звука, что он есть среди устройств ввода; звуковой сервер (PipeWire или PulseAudio) должен быть запущен.</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Economy</source>
        <translation>Экономный</translation>
    </message>
    <message>
        <source>Detailed</source>
        <translation>Подробный</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Оригинал</translation>
    </message>
</context>
<context>
    <name>ReviewerNews</name>
    <message>
        <source>An edit is done</source>
        <translation>Правка сделана</translation>
    </message>
    <message>
        <source>%@ made an edit — look in My edits (the island or the menu)</source>
        <translation>%@ сделал(а) правку — загляните в «Мои правки» (в острове или в меню)</translation>
    </message>
    <message numerus="yes">
        <source>%@ made %n edits — check them in My edits (the island or the menu)</source>
        <translation>
            <numerusform>%@ сделал(а) %n правку — проверьте в «Моих правках» (в острове или в меню)</numerusform>
            <numerusform>%@ сделал(а) %n правки — проверьте в «Моих правках» (в острове или в меню)</numerusform>
            <numerusform>%@ сделал(а) %n правок — проверьте в «Моих правках» (в острове или в меню)</numerusform>
        </translation>
    </message>
    <message>
        <source>An edit will not be made</source>
        <translation>Правку не сделают</translation>
    </message>
    <message>
        <source>%@ decided not to make an edit — the reason is in My edits</source>
        <translation>%@ решил(а) не делать правку — причина в «Моих правках»</translation>
    </message>
    <message>
        <source>Your edits are in work</source>
        <translation>Ваши правки в работе</translation>
    </message>
    <message>
        <source>%@ took your edits into work — you will hear when they are done</source>
        <translation>%@ взял(а) ваши правки в работу — вы узнаете, когда они будут готовы</translation>
    </message>
    <message>
        <source>%@ accepted your edits — work on them starts soon</source>
        <translation>%@ принял(а) ваши правки — работа над ними скоро начнётся</translation>
    </message>
    <message>
        <source>Your edits reached %@</source>
        <translation>Ваши правки дошли до %@</translation>
    </message>
</context>
<context>
    <name>ReviewerRole</name>
    <message>
        <source>Client</source>
        <translation>Клиент</translation>
    </message>
    <message>
        <source>Tester</source>
        <translation>Тестировщик</translation>
    </message>
    <message>
        <source>Designer</source>
        <translation>Дизайнер</translation>
    </message>
    <message>
        <source>Product manager</source>
        <translation>Продакт-менеджер</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Developer</source>
        <translation>Разработчик</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Другое</translation>
    </message>
</context>
<context>
    <name>ScreenshotService</name>
    <message>
        <source>The check for keys and passwords did not finish, so this screenshot was not added to the edits. Take it again.</source>
        <translation>Проверка на ключи и пароли не завершилась, поэтому этот скриншот не добавлен в правки. Сделайте его ещё раз.</translation>
    </message>
    <message>
        <source>The check for keys and passwords did not finish, so this screenshot was saved without it.</source>
        <translation>Проверка на ключи и пароли не завершилась, поэтому этот скриншот сохранён без неё.</translation>
    </message>
    <message>
        <source>Screen capture is not allowed yet.</source>
        <translation>Запись экрана пока не разрешена.</translation>
    </message>
    <message>
        <source>The screenshot came out empty — the system returned no image. Details are in the log.</source>
        <translation>Скриншот получился пустым — система не вернула изображение. Подробности — в журнале.</translation>
    </message>
    <message>
        <source>Could not hide the keys and passwords, so nothing was saved.</source>
        <translation>Не удалось скрыть ключи и пароли, поэтому ничего не сохранено.</translation>
    </message>
    <message>
        <source>Screen capture is allowed, but the system applies it only after a restart.</source>
        <translation>Запись экрана разрешена, но система применит это только после перезапуска.</translation>
    </message>
    <message>
        <source>The screenshot could not be encoded.</source>
        <translation>Не удалось закодировать скриншот.</translation>
    </message>
    <message>
        <source>The screenshot could not be saved.</source>
        <translation>Не удалось сохранить скриншот.</translation>
    </message>
    <message>
        <source>Could not make the picture for the chat. The shot is saved.</source>
        <translation>Не удалось подготовить картинку для чата. Снимок сохранён.</translation>
    </message>
    <message>
        <source>Now paste the notes</source>
        <translation>Теперь вставьте заметки</translation>
    </message>
    <message>
        <source>Saved to the draft</source>
        <translation>Сохранено в черновик</translation>
    </message>
    <message>
        <source>In the clipboard</source>
        <translation>В буфере обмена</translation>
    </message>
    <message>
        <source>Picture for the chat in the clipboard</source>
        <translation>Картинка для чата в буфере обмена</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Сохранено</translation>
    </message>
    <message>
        <source>When you are done — Review and send… in the Tolvan menu</source>
        <translation>Когда закончите — «Проверить и отправить…» в меню Tolvan</translation>
    </message>
    <message>
        <source>The note could not be saved</source>
        <translation>Не удалось сохранить заметку</translation>
    </message>
    <message>
        <source>Note added to the page</source>
        <translation>Заметка добавлена к странице</translation>
    </message>
    <message>
        <source>Note added to the shot</source>
        <translation>Заметка добавлена к снимку</translation>
    </message>
    <message>
        <source>Nothing to delete</source>
        <translation>Удалять нечего</translation>
    </message>
    <message>
        <source>The last shot could not be found</source>
        <translation>Последний снимок не найден</translation>
    </message>
    <message>
        <source>Last shot moved to the Trash</source>
        <translation>Последний снимок перемещён в корзину</translation>
    </message>
    <message numerus="yes">
        <source>%n areas</source>
        <translation>
            <numerusform>%n область</numerusform>
            <numerusform>%n области</numerusform>
            <numerusform>%n областей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n токен</numerusform>
            <numerusform>≈%n токена</numerusform>
            <numerusform>≈%n токенов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n токен</numerusform>
            <numerusform>%n токена</numerusform>
            <numerusform>%n токенов</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SecretPatterns</name>
    <message>
        <source>Anthropic API key</source>
        <translation>Ключ API Anthropic</translation>
    </message>
    <message>
        <source>OpenAI API key</source>
        <translation>Ключ API OpenAI</translation>
    </message>
    <message>
        <source>OpenRouter API key</source>
        <translation>Ключ API OpenRouter</translation>
    </message>
    <message>
        <source>Google API key</source>
        <translation>Ключ API Google</translation>
    </message>
    <message>
        <source>Google AI Studio key</source>
        <translation>Ключ Google AI Studio</translation>
    </message>
    <message>
        <source>Google OAuth client secret</source>
        <translation>Секрет клиента Google OAuth</translation>
    </message>
    <message>
        <source>Google OAuth token</source>
        <translation>Токен Google OAuth</translation>
    </message>
    <message>
        <source>Hugging Face token</source>
        <translation>Токен Hugging Face</translation>
    </message>
    <message>
        <source>Groq API key</source>
        <translation>Ключ API Groq</translation>
    </message>
    <message>
        <source>Replicate token</source>
        <translation>Токен Replicate</translation>
    </message>
    <message>
        <source>xAI API key</source>
        <translation>Ключ API xAI</translation>
    </message>
    <message>
        <source>Perplexity API key</source>
        <translation>Ключ API Perplexity</translation>
    </message>
    <message>
        <source>GitHub token</source>
        <translation>Токен GitHub</translation>
    </message>
    <message>
        <source>GitLab token</source>
        <translation>Токен GitLab</translation>
    </message>
    <message>
        <source>npm token</source>
        <translation>Токен npm</translation>
    </message>
    <message>
        <source>Docker token</source>
        <translation>Токен Docker</translation>
    </message>
    <message>
        <source>PyPI token</source>
        <translation>Токен PyPI</translation>
    </message>
    <message>
        <source>AWS access key</source>
        <translation>Ключ доступа AWS</translation>
    </message>
    <message>
        <source>Supabase token</source>
        <translation>Токен Supabase</translation>
    </message>
    <message>
        <source>Supabase secret key</source>
        <translation>Секретный ключ Supabase</translation>
    </message>
    <message>
        <source>Vercel token</source>
        <translation>Токен Vercel</translation>
    </message>
    <message>
        <source>Vercel Blob token</source>
        <translation>Токен Vercel Blob</translation>
    </message>
    <message>
        <source>Netlify token</source>
        <translation>Токен Netlify</translation>
    </message>
    <message>
        <source>Cloudflare token</source>
        <translation>Токен Cloudflare</translation>
    </message>
    <message>
        <source>DigitalOcean token</source>
        <translation>Токен DigitalOcean</translation>
    </message>
    <message>
        <source>Sentry token</source>
        <translation>Токен Sentry</translation>
    </message>
    <message>
        <source>PlanetScale token</source>
        <translation>Токен PlanetScale</translation>
    </message>
    <message>
        <source>Stripe key</source>
        <translation>Ключ Stripe</translation>
    </message>
    <message>
        <source>Stripe webhook secret</source>
        <translation>Секрет вебхука Stripe</translation>
    </message>
    <message>
        <source>Slack token</source>
        <translation>Токен Slack</translation>
    </message>
    <message>
        <source>Slack app token</source>
        <translation>Токен приложения Slack</translation>
    </message>
    <message>
        <source>SendGrid key</source>
        <translation>Ключ SendGrid</translation>
    </message>
    <message>
        <source>Brevo API key</source>
        <translation>Ключ API Brevo</translation>
    </message>
    <message>
        <source>Linear API key</source>
        <translation>Ключ API Linear</translation>
    </message>
    <message>
        <source>Notion token</source>
        <translation>Токен Notion</translation>
    </message>
    <message>
        <source>PostHog personal key</source>
        <translation>Личный ключ PostHog</translation>
    </message>
    <message>
        <source>Airtable token</source>
        <translation>Токен Airtable</translation>
    </message>
    <message>
        <source>Twilio API key</source>
        <translation>Ключ API Twilio</translation>
    </message>
    <message>
        <source>Mailgun API key</source>
        <translation>Ключ API Mailgun</translation>
    </message>
    <message>
        <source>Resend API key</source>
        <translation>Ключ API Resend</translation>
    </message>
    <message>
        <source>age secret key</source>
        <translation>Секретный ключ age</translation>
    </message>
    <message>
        <source>Django secret key</source>
        <translation>Секретный ключ Django</translation>
    </message>
    <message>
        <source>Azure storage key</source>
        <translation>Ключ хранилища Azure</translation>
    </message>
    <message>
        <source>JWT</source>
        <translation>JWT</translation>
    </message>
    <message>
        <source>Telegram bot token</source>
        <translation>Токен бота Telegram</translation>
    </message>
    <message>
        <source>Discord bot token</source>
        <translation>Токен бота Discord</translation>
    </message>
    <message>
        <source>Slack webhook</source>
        <translation>Вебхук Slack</translation>
    </message>
    <message>
        <source>Discord webhook</source>
        <translation>Вебхук Discord</translation>
    </message>
    <message>
        <source>ngrok authtoken</source>
        <translation>токен авторизации ngrok</translation>
    </message>
    <message>
        <source>private key</source>
        <translation>закрытый ключ</translation>
    </message>
    <message>
        <source>Bearer token</source>
        <translation>Токен Bearer</translation>
    </message>
    <message>
        <source>Basic credentials</source>
        <translation>Учётные данные Basic</translation>
    </message>
    <message>
        <source>Authorization header</source>
        <translation>Заголовок Authorization</translation>
    </message>
    <message>
        <source>API key header</source>
        <translation>Заголовок с ключом API</translation>
    </message>
    <message>
        <source>cookie</source>
        <translation>cookie</translation>
    </message>
    <message>
        <source>secret in a URL</source>
        <translation>секрет в URL</translation>
    </message>
    <message>
        <source>password in a connection string</source>
        <translation>пароль в строке подключения</translation>
    </message>
    <message>
        <source>private key (Base64)</source>
        <translation>закрытый ключ (Base64)</translation>
    </message>
    <message>
        <source>npm registry credential</source>
        <translation>учётные данные реестра npm</translation>
    </message>
    <message>
        <source>netrc password</source>
        <translation>пароль netrc</translation>
    </message>
    <message>
        <source>key passed to an SDK client</source>
        <translation>ключ, переданный клиенту SDK</translation>
    </message>
    <message>
        <source>HashiCorp Vault token</source>
        <translation>Токен HashiCorp Vault</translation>
    </message>
    <message>
        <source>Shopify token</source>
        <translation>Токен Shopify</translation>
    </message>
    <message>
        <source>Grafana token</source>
        <translation>Токен Grafana</translation>
    </message>
    <message>
        <source>Postman API key</source>
        <translation>Ключ API Postman</translation>
    </message>
    <message>
        <source>New Relic API key</source>
        <translation>Ключ API New Relic</translation>
    </message>
    <message>
        <source>Figma token</source>
        <translation>Токен Figma</translation>
    </message>
    <message>
        <source>Heroku API key</source>
        <translation>Ключ API Heroku</translation>
    </message>
    <message>
        <source>LangSmith API key</source>
        <translation>Ключ API LangSmith</translation>
    </message>
    <message>
        <source>Pinecone API key</source>
        <translation>Ключ API Pinecone</translation>
    </message>
    <message>
        <source>Doppler token</source>
        <translation>Токен Doppler</translation>
    </message>
    <message>
        <source>Square token</source>
        <translation>Токен Square</translation>
    </message>
    <message>
        <source>Neon API key</source>
        <translation>Ключ API Neon</translation>
    </message>
    <message>
        <source>Pulumi token</source>
        <translation>Токен Pulumi</translation>
    </message>
    <message>
        <source>Databricks token</source>
        <translation>Токен Databricks</translation>
    </message>
    <message>
        <source>Render API key</source>
        <translation>Ключ API Render</translation>
    </message>
    <message>
        <source>random value in a table row</source>
        <translation>случайное значение в строке таблицы</translation>
    </message>
    <message>
        <source>value of a secret-looking name</source>
        <translation>значение переменной с секретным именем</translation>
    </message>
    <message>
        <source>value after a password label</source>
        <translation>значение после метки пароля</translation>
    </message>
    <message>
        <source>secret passed on the command line</source>
        <translation>секрет в командной строке</translation>
    </message>
    <message>
        <source>password passed to curl</source>
        <translation>пароль, переданный curl</translation>
    </message>
    <message>
        <source>password passed to mysql</source>
        <translation>пароль, переданный mysql</translation>
    </message>
    <message>
        <source>password passed on the command line</source>
        <translation>пароль в командной строке</translation>
    </message>
    <message>
        <source>app password</source>
        <translation>пароль приложения</translation>
    </message>
</context>
<context>
    <name>SecretReview</name>
    <message>
        <source>API key</source>
        <translation>API-ключ</translation>
    </message>
    <message>
        <source>token</source>
        <translation>токен</translation>
    </message>
    <message>
        <source>password</source>
        <translation>пароль</translation>
    </message>
    <message>
        <source>private key</source>
        <translation>закрытый ключ</translation>
    </message>
    <message>
        <source>connection string</source>
        <translation>строка подключения</translation>
    </message>
    <message>
        <source>Possible secrets found</source>
        <translation>Найдены возможные секреты</translation>
    </message>
    <message>
        <source>Tolvan hides the checked ones before the image goes anywhere. It helps notice keys and passwords, but it can miss some, so glance at the picture yourself.</source>
        <translation>Tolvan скроет отмеченные до того, как изображение куда-либо попадёт. Он помогает заметить ключи и пароли, но может что-то пропустить, поэтому взгляните на картинку сами.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Continue without hiding</source>
        <translation>Продолжить без скрытия</translation>
    </message>
    <message numerus="yes">
        <source>Hide %n and continue</source>
        <translation>
            <numerusform>Скрыть %n и продолжить</numerusform>
            <numerusform>Скрыть %n и продолжить</numerusform>
            <numerusform>Скрыть %n и продолжить</numerusform>
        </translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
</context>
<context>
    <name>SecretScanner</name>
    <message>
        <source>value of %1</source>
        <translation>значение %1</translation>
    </message>
    <message>
        <source>random-looking string</source>
        <translation>случайная на вид строка</translation>
    </message>
    <message>
        <source>%1 (continued)</source>
        <translation>%1 (продолжение)</translation>
    </message>
    <message>
        <source>private key</source>
        <translation>закрытый ключ</translation>
    </message>
</context>
<context>
    <name>SessionStore</name>
    <message>
        <source>The folder for screenshots could not be created: %1</source>
        <translation>Не удалось создать папку для скриншотов: %1</translation>
    </message>
    <message>
        <source>A new session folder could not be created: %1</source>
        <translation>Не удалось создать папку новой сессии: %1</translation>
    </message>
    <message>
        <source>The screenshot could not be saved: %1</source>
        <translation>Не удалось сохранить скриншот: %1</translation>
    </message>
    <message>
        <source>The session could not be written as JSON.</source>
        <translation>Не удалось записать сессию в JSON.</translation>
    </message>
    <message>
        <source>The session file could not be saved: %1</source>
        <translation>Не удалось сохранить файл сессии: %1</translation>
    </message>
    <message>
        <source>The session file is a link to a place outside its folder: %1</source>
        <translation>Файл сессии — ссылка за пределы своей папки: %1</translation>
    </message>
    <message>
        <source>The session file could not be read: %1</source>
        <translation>Не удалось прочитать файл сессии: %1</translation>
    </message>
    <message>
        <source>A screenshot could not be copied: %1</source>
        <translation>Не удалось скопировать скриншот: %1</translation>
    </message>
    <message>
        <source>The earlier draft could not be removed: %1</source>
        <translation>Не удалось удалить прежний черновик: %1</translation>
    </message>
    <message>
        <source>The session could not be moved: %1</source>
        <translation>Не удалось переместить сессию: %1</translation>
    </message>
</context>
<context>
    <name>ShotTips</name>
    <message>
        <source>Tip: one shot can hold several places — select them one after another, ↩ to finish</source>
        <translation>Совет: в одном скриншоте может быть несколько мест — выделяйте их одно за другим, ↩ — завершить</translation>
    </message>
    <message>
        <source>Tip: one shot can hold several places — select them one after another, ↩ to finish. A thought without a shot — %@</source>
        <translation>Совет: в одном скриншоте может быть несколько мест — выделяйте их одно за другим, ↩ — завершить. Мысль без скриншота — %@</translation>
    </message>
</context>
<context>
    <name>SkillWriter</name>
    <message>
        <source>The skill text %1 is missing from this installation.</source>
        <translation>В этой установке нет текста навыка %1.</translation>
    </message>
    <message>
        <source>The project folder %1 no longer exists.</source>
        <translation>Папки проекта %1 больше нет.</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made.</source>
        <translation>Не удаётся создать папку %1.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written.</source>
        <translation>Не удаётся записать файл %1.</translation>
    </message>
    <message>
        <source>The file %1 cannot be read, so it was left unchanged.</source>
        <translation>Не удаётся прочитать файл %1, поэтому он оставлен как есть.</translation>
    </message>
    <message>
        <source>The file %1 cannot be removed.</source>
        <translation>Не удаётся удалить файл %1.</translation>
    </message>
    <message>
        <source>%1 is a link that leads out of the project, so nothing was written through it.</source>
        <translation>%1 — ссылка за пределы проекта, поэтому через неё ничего не записано.</translation>
    </message>
</context>
<context>
    <name>SpeechCapture</name>
    <message>
        <source>No usable microphone input</source>
        <translation>Нет пригодного входа микрофона</translation>
    </message>
    <message>
        <source>The microphone did not start: %1</source>
        <translation>Микрофон не запустился: %1</translation>
    </message>
</context>
<context>
    <name>SpeechEngine</name>
    <message>
        <source>The speech model could not be downloaded.</source>
        <translation>Не удалось скачать модель распознавания речи.</translation>
    </message>
    <message>
        <source>The downloaded speech model is damaged.</source>
        <translation>Скачанная модель распознавания речи повреждена.</translation>
    </message>
    <message>
        <source>The download server could not be reached. Check the internet connection.</source>
        <translation>Сервер загрузки недоступен. Проверьте подключение к интернету.</translation>
    </message>
    <message>
        <source>The connection broke off during the download.</source>
        <translation>Соединение оборвалось во время загрузки.</translation>
    </message>
    <message>
        <source>The server refused the file (%1).</source>
        <translation>Сервер не отдал файл (%1).</translation>
    </message>
    <message>
        <source>The download came in incomplete.</source>
        <translation>Файл скачался не полностью.</translation>
    </message>
    <message>
        <source>The speech model could not be saved: %1</source>
        <translation>Не удалось сохранить модель распознавания речи: %1</translation>
    </message>
    <message>
        <source>The disk is full: the speech model does not fit.</source>
        <translation>Диск заполнен: модель распознавания речи не помещается.</translation>
    </message>
    <message>
        <source>The speech model is not downloaded.</source>
        <translation>Модель распознавания речи не скачана.</translation>
    </message>
    <message>
        <source>The speech model could not be loaded.</source>
        <translation>Не удалось загрузить модель распознавания речи.</translation>
    </message>
    <message>
        <source>Speech could not be recognized.</source>
        <translation>Не удалось распознать речь.</translation>
    </message>
</context>
<context>
    <name>StatsCard</name>
    <message>
        <source>screenshots taken</source>
        <translation>скриншотов сделано</translation>
    </message>
    <message>
        <source>characters spoken</source>
        <translation>символов надиктовано</translation>
    </message>
    <message>
        <source>tokens saved</source>
        <translation>токенов сэкономлено</translation>
    </message>
    <message>
        <source>keys and passwords hidden</source>
        <translation>ключей и паролей скрыто</translation>
    </message>
    <message>
        <source>series sent to the agent</source>
        <translation>серий отправлено агенту</translation>
    </message>
    <message>
        <source>edits from reviewers</source>
        <translation>правок от ревьюеров</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Сегодня</translation>
    </message>
    <message>
        <source>This week</source>
        <translation>Эта неделя</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>Этот месяц</translation>
    </message>
    <message>
        <source>All time</source>
        <translation>Всё время</translation>
    </message>
    <message>
        <source>My Tolvan in numbers</source>
        <translation>Мой Tolvan в цифрах</translation>
    </message>
    <message>
        <source>time saved</source>
        <translation>времени сэкономлено</translation>
    </message>
    <message>
        <source>Show it once instead of explaining it ten times</source>
        <translation>Показать один раз вместо того, чтобы объяснять десять</translation>
    </message>
</context>
<context>
    <name>Uninstall</name>
    <message>
        <source>Remove Tolvan from this computer?</source>
        <translation>Удалить Tolvan с этого компьютера?</translation>
    </message>
    <message>
        <source>Goes: the speech model (about 760 MB), settings, the log, the keys for edits, unsent review drafts, received edits, the board and the statistics.</source>
        <translation>Будут удалены: модель речи (около 760 МБ), настройки, журнал, ключи для правок, неотправленные черновики проверки, полученные правки, доска и статистика.</translation>
    </message>
    <message>
        <source>Stays: screenshots and edits inside your projects.</source>
        <translation>Останутся: скриншоты и правки внутри ваших проектов.</translation>
    </message>
    <message>
        <source>Tolvan then moves itself to the Trash and quits.</source>
        <translation>Затем Tolvan переместит себя в корзину и завершит работу.</translation>
    </message>
    <message>
        <source>Tolvan then quits; the program itself stays installed.</source>
        <translation>Затем Tolvan завершит работу; сама программа останется установленной.</translation>
    </message>
    <message>
        <source>This computer holds the key that opens buyers&apos; feedback: it is kept.</source>
        <translation>На этом компьютере хранится ключ, который открывает отзывы покупателей: он сохранится.</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>WelcomePages</name>
    <message>
        <source>Added</source>
        <translation>Добавлено</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Ваше имя</translation>
    </message>
    <message>
        <source>How the person whose work you check will see you next to your edits.</source>
        <translation>Так вас увидит рядом с вашими правками тот, чью работу вы проверяете.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>The invite</source>
        <translation>Приглашение</translation>
    </message>
    <message>
        <source>The person whose work you check makes a link in their Tolvan and sends it to you. Open it, or paste it here.</source>
        <translation>Тот, чью работу вы проверяете, создаёт ссылку в своём Tolvan и присылает её вам. Откройте её или вставьте сюда.</translation>
    </message>
    <message>
        <source>Edits go to %1</source>
        <translation>Правки уходят: %1</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>No link yet? You can go on: add it later from the Tolvan menu.</source>
        <translation>Ссылки пока нет? Можно продолжать: добавите её позже из меню Tolvan.</translation>
    </message>
    <message>
        <source>Allowed. The system applies screen capture only after a restart.</source>
        <translation>Разрешено. Система включает съёмку экрана только после перезапуска.</translation>
    </message>
    <message>
        <source>Restart Tolvan</source>
        <translation>Перезапустить Tolvan</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Скачать</translation>
    </message>
    <message>
        <source>Retry download</source>
        <translation>Скачать ещё раз</translation>
    </message>
    <message>
        <source>Getting ready…</source>
        <translation>Подготовка…</translation>
    </message>
    <message>
        <source>The first time on this computer it takes up to a few minutes. Keep Tolvan open meanwhile.</source>
        <translation>В первый раз на этом компьютере это занимает до нескольких минут. Пока не закрывайте Tolvan.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Разрешения</translation>
    </message>
    <message>
        <source>Tolvan checks these itself every second. When one stays missing, press its button to see what to do.</source>
        <translation>Tolvan сам проверяет их каждую секунду. Если какого-то разрешения всё нет, нажмите его кнопку — там сказано, что делать.</translation>
    </message>
    <message>
        <source>Allow…</source>
        <translation>Разрешить…</translation>
    </message>
    <message>
        <source>Open system settings…</source>
        <translation>Открыть настройки системы…</translation>
    </message>
    <message>
        <source>Screenshot key</source>
        <translation>Клавиша скриншота</translation>
    </message>
    <message>
        <source>Lets Tolvan notice %1. It only listens — it never blocks or records your typing.</source>
        <translation>Позволяет Tolvan замечать %1. Он только слушает — никогда не блокирует и не записывает то, что вы печатаете.</translation>
    </message>
    <message>
        <source>Screen capture</source>
        <translation>Съёмка экрана</translation>
    </message>
    <message>
        <source>Required to take screenshots at all.</source>
        <translation>Без неё скриншоты не сделать.</translation>
    </message>
    <message>
        <source>Microphone — for voice notes</source>
        <translation>Микрофон — для голосовых заметок</translation>
    </message>
    <message>
        <source>Say what is wrong while selecting. Speech is turned into text on this computer; audio is never saved or sent.</source>
        <translation>Говорите, что не так, пока выделяете. Речь превращается в текст на этом компьютере; звук не сохраняется и никуда не отправляется.</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голос</translation>
    </message>
    <message>
        <source>Saying what is wrong is faster than typing it. Speech becomes text right on this computer, with no internet and no audio sent anywhere — for that Tolvan needs a speech model.</source>
        <translation>Сказать, что не так, быстрее, чем напечатать. Речь становится текстом прямо на этом компьютере, без интернета, звук никуда не уходит — для этого Tolvan нужна модель речи.</translation>
    </message>
    <message>
        <source>Speech model</source>
        <translation>Модель речи</translation>
    </message>
    <message>
        <source>%1 MB to download, about %2 MB on disk once prepared. You can do it later in Settings → Voice.</source>
        <translation>Скачать %1 МБ, после подготовки около %2 МБ на диске. Можно сделать позже в Настройки → Голос.</translation>
    </message>
    <message>
        <source>You can go on: the download continues in the background.</source>
        <translation>Можно продолжать: загрузка идёт в фоне.</translation>
    </message>
    <message>
        <source>Tolvan is running</source>
        <translation>Tolvan запущен</translation>
    </message>
    <message>
        <source>It lives in the tray — look for the viewfinder icon.</source>
        <translation>Он живёт в трее — ищите значок видоискателя.</translation>
    </message>
    <message>
        <source>How will you use Tolvan?</source>
        <translation>Как вы будете пользоваться Tolvan?</translation>
    </message>
    <message>
        <source>Can&apos;t see the icon? Some desktops have no tray or hide icons that do not fit; Tolvan then offers its taskbar icon. Launch Tolvan again to reopen this window.</source>
        <translation>Не видите значок? На некоторых рабочих столах нет трея или он прячет значки, которые не помещаются; тогда Tolvan предложит значок на панели задач. Запустите Tolvan ещё раз, чтобы снова открыть это окно.</translation>
    </message>
    <message>
        <source>Where do you work?</source>
        <translation>Где вы работаете?</translation>
    </message>
    <message>
        <source>Tolvan sizes screenshots for it and counts their cost the way it does. You can change it later in Settings.</source>
        <translation>Tolvan подбирает размер скриншотов под него и считает их стоимость так же, как он. Это можно изменить позже в Настройках.</translation>
    </message>
    <message>
        <source>Project folder</source>
        <translation>Папка проекта</translation>
    </message>
    <message>
        <source>Choose the folder %1 works in. Screenshots go to .screenshots inside it, kept out of git, and the agent reads them from there.</source>
        <translation>Выберите папку, в которой работает %1. Скриншоты попадают в .screenshots внутри неё, вне git, и агент читает их оттуда.</translation>
    </message>
    <message>
        <source>Another…</source>
        <translation>Другая…</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Выбрать…</translation>
    </message>
    <message>
        <source>No folder yet</source>
        <translation>Папка пока не выбрана</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Добавить %1</translation>
    </message>
    <message>
        <source>The %1 command</source>
        <translation>Команда %1</translation>
    </message>
    <message>
        <source>One word in the chat, and the agent reads every screenshot with your notes.</source>
        <translation>Одно слово в чате — и агент читает все скриншоты с вашими заметками.</translation>
    </message>
    <message>
        <source>When something should change, press the screenshot key, select the place and say what to change.</source>
        <translation>Когда что-то нужно изменить, нажмите клавишу скриншота, выделите место и скажите, что изменить.</translation>
    </message>
    <message>
        <source>Your edits go to %1. When something should change, press the screenshot key, select the place and say what to change.</source>
        <translation>Ваши правки уходят к %1. Когда что-то нужно изменить, нажмите клавишу скриншота, выделите место и скажите, что изменить.</translation>
    </message>
    <message>
        <source>Tolvan is set up for ordinary chats. When something is off, press the screenshot key, select the place, say what is wrong and press Enter — then Ctrl+V in the chat.</source>
        <translation>Tolvan настроен для обычных чатов. Когда что-то не так, нажмите клавишу скриншота, выделите место, скажите, что не так, и нажмите Enter — затем Ctrl+V в чате.</translation>
    </message>
    <message>
        <source>Tolvan is set up for your editor without a project folder: every screenshot goes to the clipboard — paste it into your editor with Ctrl+V.</source>
        <translation>Tolvan настроен для вашего редактора без папки проекта: каждый скриншот попадает в буфер обмена — вставьте его в редактор через Ctrl+V.</translation>
    </message>
    <message>
        <source>Tolvan is set up for %1 without a project folder: every screenshot goes to the clipboard — paste it into %1 with Ctrl+V.</source>
        <translation>Tolvan настроен для %1 без папки проекта: каждый скриншот попадает в буфер обмена — вставьте его в %1 через Ctrl+V.</translation>
    </message>
    <message>
        <source>Tolvan is set up for the project %1 and your editor. Work as usual: when something is off, press the screenshot key, select the place and say what is wrong.</source>
        <translation>Tolvan настроен для проекта %1 и вашего редактора. Работайте как обычно: когда что-то не так, нажмите клавишу скриншота, выделите место и скажите, что не так.</translation>
    </message>
    <message>
        <source>Tolvan is set up for the project %1 and %2. Work as usual: when something is off, press the screenshot key, select the place and say what is wrong.</source>
        <translation>Tolvan настроен для проекта %1 и %2. Работайте как обычно: когда что-то не так, нажмите клавишу скриншота, выделите место и скажите, что не так.</translation>
    </message>
    <message>
        <source>Take as many as you need. When you are done, choose Review and send… in the Tolvan menu.</source>
        <translation>Делайте сколько нужно. Когда закончите, выберите «Просмотреть и отправить…» в меню Tolvan.</translation>
    </message>
    <message>
        <source>The screenshot is in the clipboard. Press Ctrl+V in your editor: it gets the picture with your words.</source>
        <translation>Скриншот в буфере обмена. Нажмите Ctrl+V в редакторе: он получит картинку с вашими словами.</translation>
    </message>
    <message>
        <source>The screenshot is in the clipboard. Press Ctrl+V in %1: it gets the picture with your words.</source>
        <translation>Скриншот в буфере обмена. Нажмите Ctrl+V в %1: он получит картинку с вашими словами.</translation>
    </message>
    <message>
        <source>The screenshot is in the project, but %1 is not there yet. Add it — then the agent reads every screenshot of the session with your notes.</source>
        <translation>Скриншот в проекте, но %1 там ещё нет. Добавьте — тогда агент прочитает каждый скриншот сессии с вашими заметками.</translation>
    </message>
    <message>
        <source>Now press Ctrl+V in the chat: the picture comes with your words on it.</source>
        <translation>Теперь нажмите Ctrl+V в чате: картинка придёт с вашими словами на ней.</translation>
    </message>
    <message>
        <source>The screenshot is in the project. Now type %1 in your editor: it reads every screenshot of the session with your notes.</source>
        <translation>Скриншот в проекте. Теперь наберите %1 в редакторе: он прочитает каждый скриншот сессии с вашими заметками.</translation>
    </message>
    <message>
        <source>The screenshot is in the project. Now type %1 in %2: it reads every screenshot of the session with your notes.</source>
        <translation>Скриншот в проекте. Теперь наберите %1 в %2: он прочитает каждый скриншот сессии с вашими заметками.</translation>
    </message>
    <message>
        <source>With a project folder your editor takes the screenshots itself with %1, notes and all.</source>
        <translation>С папкой проекта редактор сам заберёт скриншоты командой %1 — вместе с заметками.</translation>
    </message>
    <message>
        <source>With a project folder %1 takes the screenshots itself with %2, notes and all.</source>
        <translation>С папкой проекта %1 сам заберёт скриншоты командой %2 — вместе с заметками.</translation>
    </message>
    <message>
        <source>, twice</source>
        <translation>, дважды</translation>
    </message>
    <message>
        <source>While you take a shot, the hints and the microphone sit in the island around the notch at the top of the screen. Point at it for quick ways: the whole page, a note, edits.</source>
        <translation>Пока вы делаете скриншот, подсказки и микрофон живут в острове вокруг выреза вверху экрана. Наведите на него указатель — там быстрые действия: вся страница, заметка, правки.</translation>
    </message>
    <message>
        <source>The small island with three dots at the top centre of the screen is Tolvan. Point at it for quick ways: the whole page, a note, edits. While you take a shot, the hints and the microphone are there too.</source>
        <translation>Маленький остров с тремя точками вверху по центру экрана — это Tolvan. Наведите на него указатель — там быстрые действия: вся страница, заметка, правки. Во время скриншота там же подсказки и микрофон.</translation>
    </message>
    <message>
        <source>While you take a shot, the hints and the microphone sit at the top centre of the screen. Push the pointer to the very top there for quick ways: the whole page, a note, edits.</source>
        <translation>Пока вы делаете скриншот, подсказки и микрофон находятся вверху по центру экрана. Доведите указатель до самого верха там — появятся быстрые действия: вся страница, заметка, правки.</translation>
    </message>
    <message>
        <source>Tolvan is here — point at the island for quick ways</source>
        <translation>Tolvan здесь — наведите на остров для быстрых действий</translation>
    </message>
    <message>
        <source>Tolvan is here — push the pointer to the top</source>
        <translation>Tolvan здесь — доведите указатель до верха</translation>
    </message>
    <message>
        <source>Almost there</source>
        <translation>Почти готово</translation>
    </message>
    <message>
        <source>Tolvan cannot take screenshots yet: allow the screenshot key and screen capture.</source>
        <translation>Tolvan пока не может делать скриншоты: разрешите клавишу скриншота и запись экрана.</translation>
    </message>
    <message>
        <source>Back to permissions</source>
        <translation>Назад к разрешениям</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Скопировать</translation>
    </message>
    <message>
        <source>Choose project folder…</source>
        <translation>Выбрать папку проекта…</translation>
    </message>
    <message>
        <source>Hints are in the island</source>
        <translation>Подсказки — в острове</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Получилось</translation>
    </message>
    <message>
        <source>All set</source>
        <translation>Всё готово</translation>
    </message>
    <message>
        <source>You can try it right now — the first screenshot shows up here.</source>
        <translation>Попробуйте прямо сейчас — первый скриншот появится здесь.</translation>
    </message>
    <message>
        <source>Tolvan shares only anonymous daily numbers — how many screenshots, and how many tokens and how much time were saved — to add up the numbers of all users. You can switch it off in Settings → Statistics.</source>
        <translation>Tolvan передаёт только анонимные дневные цифры — сколько скриншотов и сколько токенов и времени сэкономлено, — чтобы сложить цифры всех пользователей. Это можно выключить в Настройках → Статистика.</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Step %1 of %2</source>
        <translation>Шаг %1 из %2</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Далее</translation>
    </message>
</context>
<context>
    <name>tolvan::AboutPage</name>
    <message>
        <source>Version %1</source>
        <translation>Версия %1</translation>
    </message>
    <message>
        <source>Open page</source>
        <translation>Открыть страницу</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Обновления</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>Claude Code, Codex and Google Antigravity are trademarks of Anthropic, PBC, OpenAI and Google LLC respectively. Tolvan is an independent product and is not affiliated with, sponsored or endorsed by them.</source>
        <translation>Claude Code, Codex и Google Antigravity — товарные знаки Anthropic, PBC, OpenAI и Google LLC соответственно. Tolvan — независимый продукт, не связанный с ними, не спонсируемый и не одобренный ими.</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>New version</source>
        <translation>Новая версия</translation>
    </message>
    <message>
        <source>Debug builds do not update themselves.</source>
        <translation>Отладочные сборки не обновляются сами.</translation>
    </message>
    <message>
        <source>This build does not update itself.</source>
        <translation>Эта сборка не обновляется сама.</translation>
    </message>
    <message>
        <source>Check automatically</source>
        <translation>Проверять автоматически</translation>
    </message>
    <message>
        <source>Every 6 hours; nothing is installed without your click.</source>
        <translation>Каждые 6 часов; ничего не ставится без вашего нажатия.</translation>
    </message>
    <message>
        <source>Write…</source>
        <translation>Написать…</translation>
    </message>
    <message>
        <source>Write to the developer</source>
        <translation>Написать разработчику</translation>
    </message>
    <message>
        <source>In words or by voice, with screenshots if you like.</source>
        <translation>Словами или голосом, по желанию со скриншотами.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>First steps</source>
        <translation>Первые шаги</translation>
    </message>
    <message>
        <source>A short tour: the keys, the first shot, the agent.</source>
        <translation>Короткий обзор: клавиши, первый скриншот, агент.</translation>
    </message>
    <message>
        <source>Open-source licences</source>
        <translation>Лицензии открытого ПО</translation>
    </message>
    <message>
        <source>The open-source parts of Tolvan and the Whisper model, with their licences.</source>
        <translation>Открытые компоненты Tolvan и модель Whisper с их лицензиями.</translation>
    </message>
    <message>
        <source>Show log</source>
        <translation>Показать журнал</translation>
    </message>
    <message>
        <source>Send…</source>
        <translation>Отправить…</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Attach it when reporting a problem. No keystrokes, no screenshots.</source>
        <translation>Приложите его, сообщая о проблеме. Без нажатий клавиш и без скриншотов.</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Проверка…</translation>
    </message>
    <message>
        <source>Check screen capture</source>
        <translation>Проверить запись экрана</translation>
    </message>
    <message>
        <source>One test shot taken several ways; whether each worked goes to the log.</source>
        <translation>Один пробный снимок несколькими способами; что сработало, записывается в журнал.</translation>
    </message>
    <message>
        <source>Remove…</source>
        <translation>Удалить…</translation>
    </message>
    <message>
        <source>Remove Tolvan from this computer</source>
        <translation>Удалить Tolvan с этого компьютера</translation>
    </message>
    <message>
        <source>The speech model, settings, log and keys go too. Screenshots in your projects stay.</source>
        <translation>Модель речи, настройки, журнал и ключи тоже удалятся. Скриншоты в ваших проектах останутся.</translation>
    </message>
</context>
<context>
    <name>tolvan::AgentPage</name>
    <message>
        <source>Added</source>
        <translation>Добавлено</translation>
    </message>
    <message>
        <source>Whole screen: %lld×%lld px · %@ · ≈ %lld tok</source>
        <translation>Весь экран: %lld×%lld пикс. · %@ · ≈ %lld ток.</translation>
    </message>
    <message>
        <source>Every pixel as captured, lossless PNG. Large files: chats with many images may refuse them.</source>
        <translation>Каждый пиксель как снят, PNG без потерь. Файлы большие: чаты с множеством картинок могут их не принять.</translation>
    </message>
    <message>
        <source>Sized so Codex never shrinks or re-compresses the image: at most 2048 px a side and 2500 patches.</source>
        <translation>Размер такой, что Codex не уменьшает и не пережимает картинку: не больше 2048 пикселей по стороне и 2500 патчей.</translation>
    </message>
    <message>
        <source>Gemini in Antigravity charges about 1 120 tokens per image of any size — a tighter crop keeps more detail for the same price.</source>
        <translation>Gemini в Antigravity берёт около 1 120 токенов за картинку любого размера — чем плотнее кадр, тем больше деталей за ту же цену.</translation>
    </message>
    <message>
        <source>Type /tolvan in your agent&apos;s chat (@tolvan in Windsurf, $tolvan in JetBrains), or paste the clipboard text after a shot — it holds every path.</source>
        <translation>Наберите /tolvan в чате агента (@tolvan в Windsurf, $tolvan в JetBrains) или вставьте текст из буфера обмена после скриншота — в нём все пути.</translation>
    </message>
    <message>
        <source>Choose a project first · %@</source>
        <translation>Сначала выберите проект · %@</translation>
    </message>
    <message>
        <source>One area, done as you release the mouse. No marks or notes.</source>
        <translation>Одна область, готово, как только отпустите мышь. Без пометок и заметок.</translation>
    </message>
    <message>
        <source>Mark and speak, press Enter. The first Ctrl+V pastes the picture, the second — your notes as text you can still edit.</source>
        <translation>Отметьте и скажите, нажмите Enter. Первый Ctrl+V вставит картинку, второй — ваши заметки текстом, который ещё можно править.</translation>
    </message>
    <message>
        <source>Mark and speak as in a project, press Enter, then Ctrl+V in the chat: the picture comes with your notes written under it. Works in any chat.</source>
        <translation>Отметьте и скажите, как в проекте, нажмите Enter, затем Ctrl+V в чате: картинка придёт с вашими заметками под ней. Работает в любом чате.</translation>
    </message>
    <message>
        <source>Where you send screenshots. The choice decides the image size and the command your project gets.</source>
        <translation>Куда вы отправляете скриншоты. От выбора зависят размер картинки и команда, которую получит проект.</translation>
    </message>
    <message>
        <source>No project and no command: the picture goes to the clipboard, up to 2000 px and without loss of quality. The files are kept in the folder under Files.</source>
        <translation>Без проекта и без команды: картинка уходит в буфер обмена, до 2000 пикселей и без потери качества. Файлы хранятся в папке из раздела «Файлы».</translation>
    </message>
    <message>
        <source>Into the chat goes</source>
        <translation>В чат уходит</translation>
    </message>
    <message>
        <source>Add the whole screen</source>
        <translation>Добавлять весь экран</translation>
    </message>
    <message>
        <source>The whole screen with numbered frames on top, so the chat sees where each area is.</source>
        <translation>Весь экран с пронумерованными рамками поверх, чтобы чат видел, где какая область.</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Размер картинки</translation>
    </message>
    <message>
        <source>%@ in the project</source>
        <translation>%@ в проекте</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Выбрать…</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Your own SKILL.md — left as is</source>
        <translation>Ваш собственный SKILL.md — оставлен как есть</translation>
    </message>
    <message>
        <source>After capture</source>
        <translation>После снимка</translation>
    </message>
    <message>
        <source>Copy to the clipboard</source>
        <translation>Копировать в буфер обмена</translation>
    </message>
    <message>
        <source>Without it, nothing reaches the chat.</source>
        <translation>Без этого в чат ничего не попадёт.</translation>
    </message>
    <message>
        <source>Without notes — the image and its path; with notes — text with every path.</source>
        <translation>Без заметок — картинка и её путь; с заметками — текст со всеми путями.</translation>
    </message>
</context>
<context>
    <name>tolvan::AppDelegate</name>
    <message>
        <source>Note copied — paste it into the chat</source>
        <translation>Заметка скопирована — вставьте её в чат</translation>
    </message>
    <message>
        <source>The note was not saved: the session folder could not be written.</source>
        <translation>Заметка не сохранена: не удалось записать в папку сессии.</translation>
    </message>
    <message>
        <source>The text is on the clipboard.</source>
        <translation>Текст в буфере обмена.</translation>
    </message>
    <message>
        <source>Note saved to the draft</source>
        <translation>Заметка сохранена в черновик</translation>
    </message>
    <message>
        <source>Note saved · $tolvan sends it with the screenshots</source>
        <translation>Заметка сохранена · $tolvan отправит её вместе со скриншотами</translation>
    </message>
    <message>
        <source>Note saved · /tolvan sends it with the screenshots</source>
        <translation>Заметка сохранена · /tolvan отправит её вместе со скриншотами</translation>
    </message>
    <message>
        <source>Area pinned</source>
        <translation>Область закреплена</translation>
    </message>
    <message>
        <source>Shift</source>
        <translation>Shift</translation>
    </message>
    <message>
        <source>Alt</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>%@ — take it · with %@ — the ordinary selection</source>
        <translation>%@ — снимок этой области · с %@ — обычное выделение</translation>
    </message>
</context>
<context>
    <name>tolvan::CapturePage</name>
    <message>
        <source>Selection</source>
        <translation>Выделение</translation>
    </message>
    <message>
        <source>After capture</source>
        <translation>После снимка</translation>
    </message>
    <message>
        <source>The window under the pointer</source>
        <translation>Окно под указателем</translation>
    </message>
    <message>
        <source>The whole screen</source>
        <translation>Весь экран</translation>
    </message>
    <message>
        <source>A click without dragging takes</source>
        <translation>Щелчок без перетаскивания снимает</translation>
    </message>
    <message>
        <source>Hold Alt while clicking to take the other one.</source>
        <translation>Удерживайте Alt при щелчке, чтобы снять другое.</translation>
    </message>
    <message>
        <source>Show the loupe</source>
        <translation>Показывать лупу</translation>
    </message>
    <message>
        <source>Enlarged pixels beside the pointer, to put an edge exactly where you mean.</source>
        <translation>Увеличенные пиксели рядом с указателем — чтобы поставить край точно туда, куда нужно.</translation>
    </message>
    <message>
        <source>Highlight the element under the pointer</source>
        <translation>Подсвечивать элемент под указателем</translation>
    </message>
    <message>
        <source>With the Box tool, a click on a button or a link boxes it, and the agent gets its name. Not in Telegram or Figma.</source>
        <translation>С инструментом «Рамка» щелчок по кнопке или ссылке обводит её, а агент получает её название. Не работает в Telegram и Figma.</translation>
    </message>
    <message>
        <source>Shutter sound</source>
        <translation>Звук затвора</translation>
    </message>
    <message>
        <source>Add the image&apos;s text</source>
        <translation>Добавлять текст с изображения</translation>
    </message>
    <message>
        <source>Add the image&apos;s text for the agent</source>
        <translation>Добавлять текст с изображения для агента</translation>
    </message>
    <message>
        <source>The words on the image, written under it — the maker finds the place by them.</source>
        <translation>Слова с изображения, записанные под ним, — по ним автор найдёт нужное место.</translation>
    </message>
    <message>
        <source>The words on the image, written under it — the agent finds them in the code. A few text tokens.</source>
        <translation>Слова с изображения, записанные под ним, — агент найдёт их в коде. Это несколько текстовых токенов.</translation>
    </message>
</context>
<context>
    <name>tolvan::DictationController</name>
    <message>
        <source>Speech recognition is ready</source>
        <translation>Распознавание речи готово</translation>
    </message>
    <message>
        <source>You can talk while selecting an area</source>
        <translation>Можно говорить, пока выделяете область</translation>
    </message>
    <message>
        <source>Speech recognition is ready — you can talk</source>
        <translation>Распознавание речи готово — можно говорить</translation>
    </message>
</context>
<context>
    <name>tolvan::TaskbarMenuTarget</name>
    <message>
        <source>Settings…</source>
        <translation>Настройки…</translation>
    </message>
</context>
<context>
    <name>tolvan::GeneralPage</name>
    <message>
        <source>A click on the taskbar icon opens the menu; a right click gives the quick ways.</source>
        <translation>Щелчок по значку на панели задач открывает меню; правый щелчок — быстрые действия.</translation>
    </message>
    <message>
        <source>Right now the system has hidden the icon: the tray has no room for it.</source>
        <translation>Сейчас система спрятала значок: в трее для него нет места.</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Режим</translation>
    </message>
    <message>
        <source>Start-up</source>
        <translation>Запуск</translation>
    </message>
    <message>
        <source>Tolvan icon</source>
        <translation>Значок Tolvan</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Уведомления</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>How you use Tolvan</source>
        <translation>Как вы пользуетесь Tolvan</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Ваше имя</translation>
    </message>
    <message>
        <source>How the people you send edits to will see you</source>
        <translation>Так вас увидят те, кому вы отправляете правки</translation>
    </message>
    <message>
        <source>Open at login</source>
        <translation>Открывать при входе в систему</translation>
    </message>
    <message>
        <source>Without it, Tolvan is not in the tray after a restart.</source>
        <translation>Без этого после перезагрузки Tolvan не будет в трее.</translation>
    </message>
    <message>
        <source>Show Tolvan</source>
        <translation>Показывать Tolvan</translation>
    </message>
    <message>
        <source>Same as system</source>
        <translation>Как в системе</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>Перезапустить сейчас</translation>
    </message>
    <message>
        <source>Takes effect after restart</source>
        <translation>Вступит в силу после перезапуска</translation>
    </message>
    <message>
        <source>Interface language</source>
        <translation>Язык интерфейса</translation>
    </message>
    <message>
        <source>Dictation language is set separately, under Voice.</source>
        <translation>Язык диктовки задаётся отдельно, в разделе «Голос».</translation>
    </message>
    <message>
        <source>Notifications are on</source>
        <translation>Уведомления включены</translation>
    </message>
    <message>
        <source>Notifications are off</source>
        <translation>Уведомления выключены</translation>
    </message>
    <message>
        <source>Tolvan tells you when speech recognition is ready, when edits arrive and when a new version is out.</source>
        <translation>Tolvan сообщит, когда распознавание речи готово, когда пришли правки и когда вышла новая версия.</translation>
    </message>
    <message>
        <source>Allow…</source>
        <translation>Разрешить…</translation>
    </message>
    <message>
        <source>Open notification settings…</source>
        <translation>Открыть настройки уведомлений…</translation>
    </message>
</context>
<context>
    <name>tolvan::HiddenIconOffer</name>
    <message>
        <source>The Tolvan icon did not fit in the tray</source>
        <translation>Значок Tolvan не поместился в трее</translation>
    </message>
    <message>
        <source>The tray holds too many icons, and the desktop hides the ones that do not fit. Show Tolvan in the taskbar? You can change this in Settings → General.</source>
        <translation>В трее слишком много значков, и рабочий стол прячет те, что не помещаются. Показывать Tolvan на панели задач? Это можно изменить в разделе Настройки → Общие.</translation>
    </message>
    <message>
        <source>Show in the taskbar</source>
        <translation>Показать на панели задач</translation>
    </message>
    <message>
        <source>Leave it</source>
        <translation>Оставить как есть</translation>
    </message>
</context>
<context>
    <name>tolvan::IslandLayout</name>
    <message>
        <source>next</source>
        <translation>далее</translation>
    </message>
    <message>
        <source>done</source>
        <translation>готово</translation>
    </message>
    <message>
        <source>Select an area · click — window</source>
        <translation>Выделите область · щелчок — окно</translation>
    </message>
    <message>
        <source>Select an area · click — whole screen</source>
        <translation>Выделите область · щелчок — весь экран</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>отмена</translation>
    </message>
</context>
<context>
    <name>tolvan::JsonWriter</name>
    <message>
        <source>number is not finite</source>
        <translation>число не конечно</translation>
    </message>
    <message>
        <source>text holds an unpaired surrogate</source>
        <translation>в тексте непарный суррогат</translation>
    </message>
    <message>
        <source>value is undefined</source>
        <translation>значение не определено</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 в %2</translation>
    </message>
</context>
<context>
    <name>tolvan::KeysAlert</name>
    <message>
        <source>Tolvan then keeps its keys as files in %@ that only you can read (mode 0600), without the keyring&apos;s encryption and password: anyone who can read your files can read the keys.</source>
        <translation>Тогда Tolvan хранит свои ключи в файлах в %@, которые можете читать только вы (режим 0600), без шифрования и пароля связки ключей: любой, кто может читать ваши файлы, может прочитать и ключи.</translation>
    </message>
    <message>
        <source>Tolvan could not use its keys: the keyring is locked.</source>
        <translation>Tolvan не смог воспользоваться своими ключами: связка ключей заблокирована.</translation>
    </message>
    <message>
        <source>Tolvan keeps its keys in your login keyring, and it is locked. Unlock it, then try again: enter your login password when the desktop asks for it, or unlock the keyring in its app (Passwords and Keys, say).</source>
        <translation>Tolvan хранит свои ключи в связке ключей вашего входа в систему, а она заблокирована. Разблокируйте её и попробуйте снова: введите пароль входа, когда рабочий стол его спросит, или разблокируйте связку в её приложении (например, «Пароли и ключи»).</translation>
    </message>
    <message>
        <source>Where no keyring can be unlocked, quit Tolvan and start it with the variable TOLVAN_KEYRING=file.</source>
        <translation>Если разблокировать связку ключей здесь нельзя, закройте Tolvan и запустите его с переменной TOLVAN_KEYRING=file.</translation>
    </message>
    <message>
        <source>The keyring did not hand Tolvan its keys. Try again.</source>
        <translation>Связка ключей не выдала Tolvan его ключи. Попробуйте снова.</translation>
    </message>
    <message>
        <source>Should it keep refusing, quit Tolvan and start it with the variable TOLVAN_KEYRING=file.</source>
        <translation>Если она и дальше будет отказывать, закройте Tolvan и запустите его с переменной TOLVAN_KEYRING=file.</translation>
    </message>
    <message>
        <source>Tolvan keeps its keys as files in %@ (no keyring service runs here, or TOLVAN_KEYRING=file is set), and they could not be read or written there. Check that the folder is yours and the disk has room, then try again.</source>
        <translation>Tolvan хранит свои ключи в файлах в %@ (здесь не работает служба связки ключей или задано TOLVAN_KEYRING=file), и прочитать или записать их там не удалось. Проверьте, что папка принадлежит вам и на диске есть место, затем попробуйте снова.</translation>
    </message>
    <message>
        <source>No keyring runs here. Start Tolvan with the variable TOLVAN_KEYRING=file.</source>
        <translation>Здесь не работает ни одна связка ключей. Запустите Tolvan с переменной TOLVAN_KEYRING=file.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tolvan&apos;s keys in the login keyring cannot be reached</source>
        <translation>Ключи Tolvan в связке ключей входа недоступны</translation>
    </message>
    <message>
        <source>Tolvan was started with TOLVAN_KEYRING=file and keeps its keys as files in %@, while the keys it made before are in your login keyring. What those keys sealed cannot be opened here: your invites, the links you added and the replies to your edits stay aside, untouched.</source>
        <translation>Tolvan запущен с TOLVAN_KEYRING=file и хранит свои ключи в файлах в %@, а ключи, созданные им раньше, лежат в вашей связке ключей входа. То, что запечатано теми ключами, здесь не открыть: ваши приглашения, добавленные ссылки и ответы на ваши правки остаются в стороне нетронутыми.</translation>
    </message>
    <message>
        <source>To use them again, quit Tolvan and start it without TOLVAN_KEYRING.</source>
        <translation>Чтобы снова ими пользоваться, закройте Tolvan и запустите его без TOLVAN_KEYRING.</translation>
    </message>
</context>
<context>
    <name>tolvan::KeysPage</name>
    <message>
        <source>Once</source>
        <translation>Один раз</translation>
    </message>
    <message>
        <source>Twice</source>
        <translation>Дважды</translation>
    </message>
    <message>
        <source>Works now: %1</source>
        <translation>Сейчас работает: %1</translation>
    </message>
    <message>
        <source>Screenshot key</source>
        <translation>Клавиша скриншота</translation>
    </message>
    <message>
        <source>Once while selecting — turn the microphone on or off</source>
        <translation>Один раз во время выделения — включить или выключить микрофон</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Клавиша</translation>
    </message>
    <message>
        <source>Press</source>
        <translation>Нажатие</translation>
    </message>
    <message>
        <source>Note without a screenshot</source>
        <translation>Заметка без скриншота</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Клавиши</translation>
    </message>
    <message>
        <source>A note at the bottom of the screen: say or type a thought, Enter saves it.</source>
        <translation>Заметка внизу экрана: скажите или напечатайте мысль, Enter сохраняет её.</translation>
    </message>
    <message>
        <source>Delete the last shot</source>
        <translation>Удалить последний снимок</translation>
    </message>
    <message>
        <source>Puts the last shot in the trash; pressed again, the one before it</source>
        <translation>Отправляет последний снимок в корзину; ещё раз — предыдущий</translation>
    </message>
    <message>
        <source>Twice — take a screenshot</source>
        <translation>Дважды — сделать скриншот</translation>
    </message>
    <message>
        <source>Once — take a screenshot</source>
        <translation>Один раз — сделать скриншот</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выключено</translation>
    </message>
</context>
<context>
    <name>tolvan::MenuBarContent</name>
    <message>
        <source>First steps…</source>
        <translation>Первые шаги…</translation>
    </message>
    <message>
        <source>Write to the developer…</source>
        <translation>Написать разработчику…</translation>
    </message>
    <message>
        <source>Check for updates…</source>
        <translation>Проверить обновления…</translation>
    </message>
</context>
<context>
    <name>tolvan::MenuModel</name>
    <message>
        <source>Getting speech recognition ready — after installing or updating Tolvan, up to a couple of minutes</source>
        <translation>Распознавание речи готовится — после установки или обновления Tolvan это занимает до пары минут</translation>
    </message>
    <message>
        <source>Tolvan %@ is out — install</source>
        <translation>Вышел Tolvan %@ — установить</translation>
    </message>
    <message>
        <source>No sessions in this project yet</source>
        <translation>В этом проекте пока нет сессий</translation>
    </message>
    <message>
        <source>No sessions in this folder yet</source>
        <translation>В этой папке пока нет сессий</translation>
    </message>
    <message>
        <source>The first screenshot starts one.</source>
        <translation>Первый скриншот начнёт сессию.</translation>
    </message>
    <message>
        <source>Edits waiting: %lld</source>
        <translation>Ждут правки: %lld</translation>
    </message>
    <message>
        <source>Edits</source>
        <translation>Правки</translation>
    </message>
    <message>
        <source>My edits: %lld to check</source>
        <translation>Мои правки: %lld на проверку</translation>
    </message>
    <message>
        <source>My edits</source>
        <translation>Мои правки</translation>
    </message>
    <message>
        <source>Taken before the invite — add to the edits for %@</source>
        <translation>Сделаны до приглашения — добавить в правки (%@)</translation>
    </message>
    <message>
        <source>The draft is empty</source>
        <translation>Черновик пуст</translation>
    </message>
    <message>
        <source>Your screenshots with notes collect here until you send them.</source>
        <translation>Здесь собираются ваши скриншоты с заметками, пока вы их не отправите.</translation>
    </message>
    <message>
        <source>Show log</source>
        <translation>Показать журнал</translation>
    </message>
    <message>
        <source>Restart to turn on screen capture</source>
        <translation>Перезапустите, чтобы включить съёмку экрана</translation>
    </message>
    <message>
        <source>Permissions needed — set up…</source>
        <translation>Нужны разрешения — настроить…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Настройки…</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Earlier screenshots: %@</source>
        <translation>Прежние скриншоты: %@</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n скриншот</numerusform>
            <numerusform>%n скриншота</numerusform>
            <numerusform>%n скриншотов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n заметка</numerusform>
            <numerusform>%n заметки</numerusform>
            <numerusform>%n заметок</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::MenuSections</name>
    <message>
        <source>Capture area</source>
        <translation>Снимок области</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Вся страница</translation>
    </message>
    <message>
        <source>Capture the whole page…</source>
        <translation>Снимок всей страницы…</translation>
    </message>
    <message>
        <source>Page notes</source>
        <translation>По странице</translation>
    </message>
    <message>
        <source>Edits along a page…</source>
        <translation>Правки по странице…</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Note without a screenshot · %@</source>
        <translation>Заметка без скриншота · %@</translation>
    </message>
    <message>
        <source>Unpin</source>
        <translation>Открепить</translation>
    </message>
    <message>
        <source>Unpin the area</source>
        <translation>Открепить область</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>Закрепить</translation>
    </message>
    <message>
        <source>Pin an area…</source>
        <translation>Закрепить область…</translation>
    </message>
    <message>
        <source>Project · %@</source>
        <translation>Проект · %@</translation>
    </message>
    <message>
        <source>No project — choose…</source>
        <translation>Без проекта — выбрать…</translation>
    </message>
    <message>
        <source>Screenshots go to the clipboard — Ctrl+V in the agent</source>
        <translation>В буфер обмена — Ctrl+V в агенте</translation>
    </message>
    <message>
        <source>Choose project folder…</source>
        <translation>Выбрать папку проекта…</translation>
    </message>
    <message>
        <source>No project</source>
        <translation>Без проекта</translation>
    </message>
    <message>
        <source>read by the agent</source>
        <translation>прочитано агентом</translation>
    </message>
    <message>
        <source>waiting for %@</source>
        <translation>ждёт %@</translation>
    </message>
    <message>
        <source>Session since %@</source>
        <translation>Сессия с %@</translation>
    </message>
    <message>
        <source>Pictures, notes, the text under the pictures, Tolvan&apos;s lines and the instructions the agent reads once with /tolvan</source>
        <translation>Картинки, заметки, текст под картинками, строки Tolvan и инструкции, которые агент один раз читает по /tolvan</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <source>New session</source>
        <translation>Новая сессия</translation>
    </message>
    <message>
        <source>Move the session, delete or show its last screenshot</source>
        <translation>Перенести сессию, удалить или показать её последний скриншот</translation>
    </message>
    <message>
        <source>Other folder…</source>
        <translation>Другая папка…</translation>
    </message>
    <message>
        <source>Move to another project</source>
        <translation>Перенести в другой проект</translation>
    </message>
    <message>
        <source>Delete the last screenshot</source>
        <translation>Удалить последний скриншот</translation>
    </message>
    <message>
        <source>Show the last screenshot in the file manager</source>
        <translation>Показать последний скриншот в файловом менеджере</translation>
    </message>
    <message>
        <source>Move the session to another project</source>
        <translation>Перенести сессию в другой проект</translation>
    </message>
    <message>
        <source>The last session is in %@</source>
        <translation>Последняя сессия — в %@</translation>
    </message>
    <message>
        <source>The last session is in the folder without a project</source>
        <translation>Последняя сессия — в папке без проекта</translation>
    </message>
    <message>
        <source>From %@</source>
        <translation>Из %@</translation>
    </message>
    <message>
        <source>the folder without a project</source>
        <translation>папки без проекта</translation>
    </message>
    <message>
        <source>Add an invite…</source>
        <translation>Добавить приглашение…</translation>
    </message>
    <message>
        <source>Ask the person whose work you check for an invite link</source>
        <translation>Попросите ссылку-приглашение у того, чью работу вы проверяете</translation>
    </message>
    <message>
        <source>To %@</source>
        <translation>Кому: %@</translation>
    </message>
    <message>
        <source>%@ · key %@</source>
        <translation>%@ · ключ %@</translation>
    </message>
    <message>
        <source>Remove %@ · %@</source>
        <translation>Удалить %@ · %@</translation>
    </message>
    <message>
        <source>Edits go to — choose the project</source>
        <translation>Куда идут правки — выберите проект</translation>
    </message>
    <message>
        <source>Draft</source>
        <translation>Черновик</translation>
    </message>
    <message numerus="yes">
        <source>%n edits</source>
        <translation>
            <numerusform>%n правка</numerusform>
            <numerusform>%n правки</numerusform>
            <numerusform>%n правок</numerusform>
        </translation>
    </message>
    <message>
        <source>Review and send…</source>
        <translation>Проверить и отправить…</translation>
    </message>
    <message>
        <source>Clear the draft</source>
        <translation>Очистить черновик</translation>
    </message>
</context>
<context>
    <name>tolvan::MyEditsView</name>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Accepted, waiting for the agent</source>
        <translation>Принята, ждёт агента</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Проверить сейчас</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Проверяю…</translation>
    </message>
    <message>
        <source>Done — check it</source>
        <translation>Готово — проверьте</translation>
    </message>
    <message>
        <source>Edits you accepted</source>
        <translation>Правки, которые вы приняли</translation>
    </message>
    <message>
        <source>My edits</source>
        <translation>Мои правки</translation>
    </message>
    <message>
        <source>Not right…</source>
        <translation>Не так…</translation>
    </message>
    <message>
        <source>Nothing to check yet</source>
        <translation>Проверять пока нечего</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Send back</source>
        <translation>Вернуть</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Отправлено</translation>
    </message>
    <message>
        <source>Sent back</source>
        <translation>Возвращена</translation>
    </message>
    <message>
        <source>Sent edit</source>
        <translation>Отправленная правка</translation>
    </message>
    <message>
        <source>The agent is on it</source>
        <translation>Агент работает</translation>
    </message>
    <message>
        <source>The person you send edits to moves the cards, with their agent. When an edit is done, check it: accept it, or send it back with what is still not right.</source>
        <translation>Карточки двигает тот, кому вы отправляете правки, вместе со своим агентом. Когда правка готова, проверьте её: примите её или верните с тем, что ещё не так.</translation>
    </message>
    <message>
        <source>What is still not right?</source>
        <translation>Что ещё не так?</translation>
    </message>
    <message>
        <source>What you send waits here until it is accepted</source>
        <translation>Отправленное ждёт здесь, пока его не примут</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots · %@</source>
        <translation>
            <numerusform>%n скриншот · %@</numerusform>
            <numerusform>%n скриншота · %@</numerusform>
            <numerusform>%n скриншотов · %@</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::SentDetailView</name>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Not right…</source>
        <translation>Не так…</translation>
    </message>
    <message>
        <source>Send back</source>
        <translation>Вернуть</translation>
    </message>
    <message>
        <source>The screenshots are kept for 30 days after sending; these are no longer on this computer.</source>
        <translation>Скриншоты хранятся 30 дней после отправки; этих на компьютере уже нет.</translation>
    </message>
    <message>
        <source>What is still not right?</source>
        <translation>Что ещё не так?</translation>
    </message>
    <message>
        <source>What was done</source>
        <translation>Что сделано</translation>
    </message>
    <message>
        <source>What you sent</source>
        <translation>Что вы отправили</translation>
    </message>
</context>
<context>
    <name>tolvan::NoteBar</name>
    <message>
        <source>Note</source>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Writing it down…</source>
        <translation>Записываю заметку…</translation>
    </message>
    <message>
        <source>Note · listening — speak or type · Enter saves, Esc drops</source>
        <translation>Заметка · слушаю — говорите или печатайте · Enter — сохранить, Esc — отменить</translation>
    </message>
    <message>
        <source>Note without a screenshot · type · Enter saves, Esc drops</source>
        <translation>Заметка без скриншота · печатайте · Enter — сохранить, Esc — отменить</translation>
    </message>
    <message>
        <source>Listening… %1 again to stop · Enter saves</source>
        <translation>Слушаю… %1 ещё раз — остановить · Enter — сохранить</translation>
    </message>
    <message>
        <source>Listening…</source>
        <translation>Слушаю…</translation>
    </message>
    <message>
        <source>Note · Enter saves, Esc drops · %1 — voice</source>
        <translation>Заметка · Enter — сохранить, Esc — отменить · %1 — голос</translation>
    </message>
    <message>
        <source>Note · Enter saves, Esc drops</source>
        <translation>Заметка · Enter — сохранить, Esc — отменить</translation>
    </message>
    <message>
        <source>Saved · %1 — voice, or click and type</source>
        <translation>Сохранено · %1 — голос или щёлкните и печатайте</translation>
    </message>
    <message>
        <source>Saved · click to type a note</source>
        <translation>Сохранено · щёлкните, чтобы написать заметку</translation>
    </message>
</context>
<context>
    <name>tolvan::NoteBarField</name>
    <message>
        <source>Note — optional</source>
        <translation>Заметка — необязательно</translation>
    </message>
</context>
<context>
    <name>tolvan::NoteHeader</name>
    <message>
        <source>Note for area %1</source>
        <translation>Заметка к области %1</translation>
    </message>
    <message>
        <source>Model downloading · %1 %</source>
        <translation>Скачивание модели · %1 %</translation>
    </message>
    <message>
        <source>Microphone off</source>
        <translation>Микрофон выключен</translation>
    </message>
    <message>
        <source>Voice getting ready…</source>
        <translation>Голос готовится…</translation>
    </message>
    <message>
        <source>Speak</source>
        <translation>Говорите</translation>
    </message>
    <message>
        <source>Listening</source>
        <translation>Слушаю</translation>
    </message>
    <message>
        <source>Transcribing…</source>
        <translation>Расшифровка…</translation>
    </message>
    <message>
        <source>Finishing…</source>
        <translation>Завершение…</translation>
    </message>
    <message>
        <source>No microphone access</source>
        <translation>Нет доступа к микрофону</translation>
    </message>
    <message>
        <source>Speech model not downloaded</source>
        <translation>Модель речи не скачана</translation>
    </message>
    <message>
        <source>Voice error — see the log</source>
        <translation>Ошибка голоса — см. журнал</translation>
    </message>
</context>
<context>
    <name>tolvan::OverlayDrawing</name>
    <message>
        <source>Ctrl+%1</source>
        <translation>Ctrl+%1</translation>
    </message>
</context>
<context>
    <name>tolvan::OverlayHints</name>
    <message>
        <source>Edits for %1 · %2</source>
        <translation>Правки: %1 · %2</translation>
    </message>
    <message>
        <source>Drag to select an area · click — window · Alt click — whole screen</source>
        <translation>Выделите область перетаскиванием · щелчок — окно · Alt+щелчок — весь экран</translation>
    </message>
    <message>
        <source>Drag to select an area · click — whole screen · Alt click — window</source>
        <translation>Выделите область перетаскиванием · щелчок — весь экран · Alt+щелчок — окно</translation>
    </message>
    <message>
        <source>or right click — cancel</source>
        <translation>или правый щелчок — отмена</translation>
    </message>
    <message>
        <source>Select one or more areas · click — window · Alt click — whole screen</source>
        <translation>Выделите одну или несколько областей · щелчок — окно · Alt+щелчок — весь экран</translation>
    </message>
    <message>
        <source>Select one or more areas · click — whole screen · Alt click — window</source>
        <translation>Выделите одну или несколько областей · щелчок — весь экран · Alt+щелчок — окно</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>отмена</translation>
    </message>
    <message>
        <source>done</source>
        <translation>готово</translation>
    </message>
    <message>
        <source>next</source>
        <translation>далее</translation>
    </message>
    <message>
        <source>Click in an area — numbered mark · drag a mark — arrow · click a mark — remove</source>
        <translation>Щелчок в области — метка с номером · перетаскивание метки — стрелка · щелчок по метке — удаление</translation>
    </message>
    <message>
        <source>Box: click an element (scroll — larger or smaller) or drag · Oval: drag · Shift — square or circle · Hide: drag over something</source>
        <translation>Рамка: щелчок по элементу (прокрутка — больше или меньше) или перетаскивание · Овал: перетаскивание · Shift — квадрат или круг · Скрыть: перетаскивание поверх нужного</translation>
    </message>
    <message>
        <source>Drag a shape by its line — move · by a handle — resize · Alt drag a mark — move it whole</source>
        <translation>Перетаскивание фигуры за контур — перемещение · за ручку — размер · Alt+перетаскивание метки — перемещение целиком</translation>
    </message>
    <message>
        <source>Drag an area&apos;s corner or side — adjust it · drag inside — move it · Shift and drag inside — a new area</source>
        <translation>Перетаскивание угла или края области — подгонка · внутри — перемещение · Shift+перетаскивание внутри — новая область</translation>
    </message>
    <message>
        <source>tools</source>
        <translation>инструменты</translation>
    </message>
    <message>
        <source>undo the last mark</source>
        <translation>отменить последнюю метку</translation>
    </message>
    <message>
        <source>Marks</source>
        <translation>Метки</translation>
    </message>
    <message>
        <source>click — a number</source>
        <translation>щелчок — номер</translation>
    </message>
    <message>
        <source>drag a number — an arrow</source>
        <translation>перетаскивание номера — стрелка</translation>
    </message>
    <message>
        <source>click a number — remove</source>
        <translation>щелчок по номеру — удаление</translation>
    </message>
    <message>
        <source>undo</source>
        <translation>отменить</translation>
    </message>
    <message>
        <source>Shapes</source>
        <translation>Фигуры</translation>
    </message>
    <message>
        <source>Point</source>
        <translation>Точка</translation>
    </message>
    <message>
        <source>Box</source>
        <translation>Рамка</translation>
    </message>
    <message>
        <source>Oval</source>
        <translation>Овал</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>square or circle</source>
        <translation>квадрат или круг</translation>
    </message>
    <message>
        <source>scroll — a larger or smaller element</source>
        <translation>прокрутка — элемент больше или меньше</translation>
    </message>
    <message>
        <source>Adjust</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>drag the outline — move</source>
        <translation>перетаскивание контура — перемещение</translation>
    </message>
    <message>
        <source>drag a handle — resize</source>
        <translation>перетаскивание ручки — размер</translation>
    </message>
    <message>
        <source>+ number — the whole mark</source>
        <translation>+ номер — вся метка</translation>
    </message>
    <message>
        <source>an area&apos;s corner — its size</source>
        <translation>угол области — её размер</translation>
    </message>
    <message>
        <source>drag inside an area — move it</source>
        <translation>перетаскивание внутри области — перемещение</translation>
    </message>
    <message>
        <source>+ drag inside — a new area</source>
        <translation>+ перетаскивание внутри — новая область</translation>
    </message>
</context>
<context>
    <name>tolvan::OverlayPrices</name>
    <message numerus="yes">
        <source>%n areas</source>
        <translation>
            <numerusform>%n область</numerusform>
            <numerusform>%n области</numerusform>
            <numerusform>%n областей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n токен</numerusform>
            <numerusform>≈%n токена</numerusform>
            <numerusform>≈%n токенов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n токен</numerusform>
            <numerusform>%n токена</numerusform>
            <numerusform>%n токенов</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::PageProgress</name>
    <message>
        <source>stop</source>
        <translation>остановить</translation>
    </message>
    <message>
        <source>Capturing the page · frame %1</source>
        <translation>Съёмка страницы · кадр %1</translation>
    </message>
    <message>
        <source>Capturing the page… frame %1</source>
        <translation>Съёмка страницы… кадр %1</translation>
    </message>
    <message>
        <source>Tolvan scrolls it top to bottom so the agent sees each place you marked on the whole page.</source>
        <translation>Tolvan прокручивает её сверху вниз, чтобы агент увидел каждое отмеченное место на всей странице.</translation>
    </message>
    <message>
        <source>Tolvan scrolls it to the end and joins it into one picture.</source>
        <translation>Tolvan прокручивает её до конца и склеивает в одну картинку.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Остановить</translation>
    </message>
</context>
<context>
    <name>tolvan::PageReviewBar</name>
    <message numerus="yes">
        <source>Edits along the page · places: %n</source>
        <translation>
            <numerusform>Правки по странице · мест: %n</numerusform>
            <numerusform>Правки по странице · мест: %n</numerusform>
            <numerusform>Правки по странице · мест: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Undo the last place</source>
        <translation>Убрать последнее место</translation>
    </message>
</context>
<context>
    <name>tolvan::PageService</name>
    <message>
        <source>The page could not be saved.</source>
        <translation>Не удалось сохранить страницу.</translation>
    </message>
    <message numerus="yes">
        <source>The page is long: taken up to the limit · %n parts</source>
        <translation>
            <numerusform>Страница длинная: снято до предела · %n часть</numerusform>
            <numerusform>Страница длинная: снято до предела · %n части</numerusform>
            <numerusform>Страница длинная: снято до предела · %n частей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> · ≈%n tokens</source>
        <translation>
            <numerusform> · ≈%n токен</numerusform>
            <numerusform> · ≈%n токена</numerusform>
            <numerusform> · ≈%n токенов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The page changed while scrolling: taken up to there · %n parts</source>
        <translation>
            <numerusform>Страница изменилась при прокрутке: снято до этого места · %n часть</numerusform>
            <numerusform>Страница изменилась при прокрутке: снято до этого места · %n части</numerusform>
            <numerusform>Страница изменилась при прокрутке: снято до этого места · %n частей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Page captured: %n parts</source>
        <translation>
            <numerusform>Страница снята: %n часть</numerusform>
            <numerusform>Страница снята: %n части</numerusform>
            <numerusform>Страница снята: %n частей</numerusform>
        </translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Вся страница</translation>
    </message>
    <message>
        <source>One setting in %1 makes a cleaner page</source>
        <translation>Одна настройка в %1 сделает снимок страницы чище</translation>
    </message>
    <message>
        <source>Start %1 with the option --remote-debugging-port=9222, then capture again.</source>
        <translation>Запустите %1 с параметром --remote-debugging-port=9222 и снимите страницу снова.</translation>
    </message>
    <message>
        <source>With it, Tolvan scrolls the page through the browser: a sticky header or a chat button appears once, and the page goes back to where you were. Without it Tolvan scrolls with the wheel — that works too, but such things may repeat at the seams.</source>
        <translation>С ней Tolvan прокручивает страницу через браузер: закреплённая шапка или кнопка чата появятся один раз, а страница вернётся туда, где вы были. Без неё Tolvan прокручивает колесом — так тоже работает, но такие элементы могут повторяться на стыках.</translation>
    </message>
    <message>
        <source>Capture with the wheel</source>
        <translation>Снять с прокруткой колесом</translation>
    </message>
    <message>
        <source>I&apos;ll turn it on</source>
        <translation>Я включу</translation>
    </message>
    <message>
        <source>Don&apos;t ask again for this browser</source>
        <translation>Больше не спрашивать для этого браузера</translation>
    </message>
    <message>
        <source>This app does not say how far its page is scrolled — edits along a page work in browsers and in apps that do</source>
        <translation>Это приложение не сообщает, насколько прокручена страница, — правки по странице работают в браузерах и в приложениях, которые это сообщают</translation>
    </message>
    <message>
        <source>Scroll and press %1 where something is off. When you are done — Done on the bar below</source>
        <translation>Прокручивайте и нажимайте %1 там, где что-то не так. Когда закончите — «Готово» на панели внизу</translation>
    </message>
    <message numerus="yes">
        <source>Saved · places on the page: %n</source>
        <translation>
            <numerusform>Сохранено · мест на странице: %n</numerusform>
            <numerusform>Сохранено · мест на странице: %n</numerusform>
            <numerusform>Сохранено · мест на странице: %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Scroll on and mark the next place · Done on the bar below when that is all</source>
        <translation>Прокручивайте дальше и отметьте следующее место · «Готово» на панели внизу, когда всё</translation>
    </message>
    <message>
        <source>The browser did not say where the page is — this place was not kept</source>
        <translation>Браузер не сообщил, где страница, — это место не сохранено</translation>
    </message>
    <message>
        <source>The browser stopped answering — the page was not captured</source>
        <translation>Браузер перестал отвечать — страница не снята</translation>
    </message>
    <message>
        <source>The browser did not answer — kept the marked places without the whole page</source>
        <translation>Браузер не ответил — отмеченные места сохранены без всей страницы</translation>
    </message>
    <message numerus="yes">
        <source>Page notes saved: %n places</source>
        <translation>
            <numerusform>Заметки к странице сохранены: %n место</numerusform>
            <numerusform>Заметки к странице сохранены: %n места</numerusform>
            <numerusform>Заметки к странице сохранены: %n мест</numerusform>
        </translation>
    </message>
    <message>
        <source>Edits along a page need one setting in %1</source>
        <translation>Для правок по странице нужна одна настройка в %1</translation>
    </message>
    <message>
        <source>Start %1 with the option --remote-debugging-port=9222, then start the edits again.</source>
        <translation>Запустите %1 с параметром --remote-debugging-port=9222, затем начните правки заново.</translation>
    </message>
    <message>
        <source>%1 did not say how far its page is scrolled</source>
        <translation>%1 не сообщил, насколько прокручена страница</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tolvan::PrivacyPage</name>
    <message>
        <source>Open system settings…</source>
        <translation>Открыть настройки системы…</translation>
    </message>
    <message>
        <source>Allow…</source>
        <translation>Разрешить…</translation>
    </message>
    <message>
        <source>System permissions</source>
        <translation>Разрешения системы</translation>
    </message>
    <message>
        <source>Keys and passwords</source>
        <translation>Ключи и пароли</translation>
    </message>
    <message>
        <source>Keyboard trigger</source>
        <translation>Клавиша запуска</translation>
    </message>
    <message>
        <source>Notices the screenshot key; never records your typing.</source>
        <translation>Замечает клавишу скриншота; никогда не записывает то, что вы печатаете.</translation>
    </message>
    <message>
        <source>Screen capture</source>
        <translation>Съёмка экрана</translation>
    </message>
    <message>
        <source>Required to take screenshots at all.</source>
        <translation>Без неё скриншоты не сделать.</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Only for voice notes.</source>
        <translation>Только для голосовых заметок.</translation>
    </message>
    <message>
        <source>Where your data goes</source>
        <translation>Куда уходят ваши данные</translation>
    </message>
    <message>
        <source>Your voice</source>
        <translation>Ваш голос</translation>
    </message>
    <message>
        <source>Speech becomes text on this computer. The recording is not kept and is not sent anywhere.</source>
        <translation>Речь становится текстом на этом компьютере. Запись не хранится и никуда не отправляется.</translation>
    </message>
    <message>
        <source>Text on the image</source>
        <translation>Текст на изображении</translation>
    </message>
    <message>
        <source>Read on this computer too, for the agent&apos;s note. Hidden keys appear there as [hidden].</source>
        <translation>Тоже читается на этом компьютере, для заметки агенту. Скрытые ключи появляются там как [hidden].</translation>
    </message>
    <message>
        <source>Edits you send</source>
        <translation>Правки, которые вы отправляете</translation>
    </message>
    <message>
        <source>Sealed on this computer for the one person who invited you. Our server sees only the sealed package and deletes it once it is picked up, or after 30 days.</source>
        <translation>Запечатываются на этом компьютере для того одного человека, который вас пригласил. Наш сервер видит только запечатанный пакет и удаляет его, как только его заберут, или через 30 дней.</translation>
    </message>
    <message>
        <source>Tolvan checks these itself every second. When one stays missing, press its button to see what to do.</source>
        <translation>Tolvan сам проверяет их каждую секунду. Если какого-то разрешения всё нет, нажмите его кнопку — там сказано, что делать.</translation>
    </message>
    <message>
        <source>Help hide keys and passwords</source>
        <translation>Помогать скрывать ключи и пароли</translation>
    </message>
    <message>
        <source>Tolvan looks for keys and passwords on the shot and asks before hiding them. It helps notice but can miss some: look before sending.</source>
        <translation>Tolvan ищет на снимке ключи и пароли и спрашивает, прежде чем скрыть их. Это помогает заметить, но что-то можно пропустить: посмотрите перед отправкой.</translation>
    </message>
    <message>
        <source>Send window titles of other apps</source>
        <translation>Отправлять заголовки окон других приложений</translation>
    </message>
    <message>
        <source>A browser tab&apos;s title always goes: it names the page. Titles of other apps can name your files and folders.</source>
        <translation>Заголовок вкладки браузера уходит всегда: он называет страницу. Заголовки других приложений могут называть ваши файлы и папки.</translation>
    </message>
    <message>
        <source>Send screenshots without the check?</source>
        <translation>Отправлять скриншоты без проверки?</translation>
    </message>
    <message>
        <source>The screenshots go to another person. Keys and passwords on them will not be looked for or hidden.</source>
        <translation>Скриншоты уходят другому человеку. Ключи и пароли на них не будут искаться и скрываться.</translation>
    </message>
    <message>
        <source>Turn it off</source>
        <translation>Выключить</translation>
    </message>
    <message>
        <source>Keep it on</source>
        <translation>Оставить включённым</translation>
    </message>
</context>
<context>
    <name>tolvan::ProjectActions</name>
    <message>
        <source>Review mode is on: edits on someone else&apos;s work</source>
        <translation>Включён режим Проверка: правки к чужой работе</translation>
    </message>
    <message>
        <source>Build mode is on: your own projects</source>
        <translation>Включён режим Разработка: ваши собственные проекты</translation>
    </message>
    <message>
        <source>Choose the project folder — the one your coding agent works in</source>
        <translation>Выберите папку проекта — ту, в которой работает ваш ИИ-агент</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Choose the project to move the last session into</source>
        <translation>Выберите проект, в который перенести последнюю сессию</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Перенести</translation>
    </message>
    <message>
        <source>The folder is gone.</source>
        <translation>Папки больше нет.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Add %1 to «%2»?</source>
        <translation>Добавить %1 в «%2»?</translation>
    </message>
    <message>
        <source>Then type %1 in your editor, and it reads every screenshot of the session with your notes. Tolvan will create %2 and, if the project uses git, add .screenshots/ to .gitignore so screenshots never get committed.</source>
        <translation>Затем введите %1 в вашем редакторе — и агент прочитает все скриншоты сессии с вашими заметками. Tolvan создаст %2 и, если в проекте есть git, добавит .screenshots/ в .gitignore, чтобы скриншоты никогда не попали в коммит.</translation>
    </message>
    <message>
        <source>Add %1 to %2 in «%3»?</source>
        <translation>Добавить %1 для %2 в «%3»?</translation>
    </message>
    <message>
        <source>Then type %1 in %2, and it reads every screenshot of the session with your notes. Tolvan will create %3 and, if the project uses git, add .screenshots/ to .gitignore so screenshots never get committed.</source>
        <translation>Затем введите %1 в %2 — и агент прочитает все скриншоты сессии с вашими заметками. Tolvan создаст %3 и, если в проекте есть git, добавит .screenshots/ в .gitignore, чтобы скриншоты никогда не попали в коммит.</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Добавить %1</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
</context>
<context>
    <name>tolvan::ProjectPage</name>
    <message>
        <source>No project</source>
        <translation>Без проекта</translation>
    </message>
    <message>
        <source>Screenshots go to the folder below</source>
        <translation>Скриншоты попадают в папку ниже</translation>
    </message>
    <message numerus="yes">
        <source>%n folders moved to the Trash.</source>
        <translation>
            <numerusform>%n папка перемещена в Корзину.</numerusform>
            <numerusform>%n папки перемещены в Корзину.</numerusform>
            <numerusform>%n папок перемещено в Корзину.</numerusform>
        </translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Выбрать…</translation>
    </message>
    <message>
        <source>Forgot to switch? The menu moves the last session to another project.</source>
        <translation>Забыли переключить? Меню перенесёт последнюю сессию в другой проект.</translation>
    </message>
    <message>
        <source>Without a project</source>
        <translation>Без проекта</translation>
    </message>
    <message>
        <source>Save to</source>
        <translation>Сохранять в</translation>
    </message>
    <message>
        <source>Old screenshots</source>
        <translation>Старые скриншоты</translation>
    </message>
    <message>
        <source>Never</source>
        <translation>Никогда</translation>
    </message>
    <message>
        <source>After 1 day</source>
        <translation>Через 1 день</translation>
    </message>
    <message>
        <source>After 7 days</source>
        <translation>Через 7 дней</translation>
    </message>
    <message>
        <source>After 30 days</source>
        <translation>Через 30 дней</translation>
    </message>
    <message>
        <source>Move to the Trash</source>
        <translation>Переместить в Корзину</translation>
    </message>
    <message>
        <source>Everything read so far</source>
        <translation>Всё прочитанное на сейчас</translation>
    </message>
    <message>
        <source>Remove what the agent has read</source>
        <translation>Убирать прочитанное агентом</translation>
    </message>
    <message>
        <source>What the agent has read goes to the Trash after this many days; unread stays.</source>
        <translation>Прочитанное агентом уходит в Корзину через столько дней; непрочитанное остаётся.</translation>
    </message>
</context>
<context>
    <name>tolvan::ReviewActions</name>
    <message>
        <source>Add an invite first: there is no one to send to.</source>
        <translation>Сначала добавьте приглашение: отправлять некому.</translation>
    </message>
    <message>
        <source>Send edits</source>
        <translation>Отправка правок</translation>
    </message>
    <message numerus="yes">
        <source>Sent to %@: %n screenshots</source>
        <translation>
            <numerusform>Отправлено %@: %n скриншот</numerusform>
            <numerusform>Отправлено %@: %n скриншота</numerusform>
            <numerusform>Отправлено %@: %n скриншотов</numerusform>
        </translation>
    </message>
    <message>
        <source>The edits were not sent</source>
        <translation>Правки не отправлены</translation>
    </message>
    <message>
        <source>Save as a file…</source>
        <translation>Сохранить в файл…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Where to save the edits</source>
        <translation>Куда сохранить правки</translation>
    </message>
    <message>
        <source>The file could not be written: %@</source>
        <translation>Не удалось записать файл: %@</translation>
    </message>
    <message numerus="yes">
        <source>Edits saved: %n screenshots</source>
        <translation>
            <numerusform>Правки сохранены: %n скриншот</numerusform>
            <numerusform>Правки сохранены: %n скриншота</numerusform>
            <numerusform>Правки сохранены: %n скриншотов</numerusform>
        </translation>
    </message>
    <message>
        <source>Clear the draft?</source>
        <translation>Очистить черновик?</translation>
    </message>
    <message>
        <source>Its screenshots and notes go to the Trash.</source>
        <translation>Его скриншоты и заметки отправятся в корзину.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>If you add them, they go with the edits for %@ · %@. If not now, the menu offers them again.</source>
        <translation>Если добавить, они уйдут с правками для %@ · %@. Если не сейчас, меню предложит их снова.</translation>
    </message>
    <message>
        <source>Add the earlier screenshots to the edits for %@?</source>
        <translation>Добавить прежние скриншоты к правкам для %@?</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>The earlier screenshots could not be added.</source>
        <translation>Не удалось добавить прежние скриншоты.</translation>
    </message>
    <message numerus="yes">
        <source>Earlier screenshots added: %n</source>
        <translation>
            <numerusform>Добавлен %n прежний скриншот</numerusform>
            <numerusform>Добавлено %n прежних скриншота</numerusform>
            <numerusform>Добавлено %n прежних скриншотов</numerusform>
        </translation>
    </message>
    <message>
        <source>The invite for these edits is gone: ask for a new link.</source>
        <translation>Приглашения для этих правок больше нет: попросите новую ссылку.</translation>
    </message>
    <message>
        <source>Taken before the invite: %@.</source>
        <translation>Сделано до приглашения: %@.</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots</source>
        <translation>
            <numerusform>%n скриншот</numerusform>
            <numerusform>%n скриншота</numerusform>
            <numerusform>%n скриншотов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n заметка</numerusform>
            <numerusform>%n заметки</numerusform>
            <numerusform>%n заметок</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::InviteActions</name>
    <message>
        <source>This invite could not be opened</source>
        <translation>Не удалось открыть приглашение</translation>
    </message>
    <message>
        <source>Check the internet connection. If it still fails, the link was revoked or has expired: ask for a new one.</source>
        <translation>Проверьте подключение к интернету. Если снова не получится, ссылку отозвали или срок её действия истёк: попросите новую.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>This is not a Tolvan invite</source>
        <translation>Это не приглашение Tolvan</translation>
    </message>
    <message>
        <source>Ask for the link again: it may have been cut when it was copied.</source>
        <translation>Попросите ссылку ещё раз: возможно, её обрезали при копировании.</translation>
    </message>
    <message>
        <source>Project: %@. Key: %@.</source>
        <translation>Проект: %@. Ключ: %@.</translation>
    </message>
    <message>
        <source>Add the link only if you got it from this person yourself: your screenshots will be sealed for them.</source>
        <translation>Добавляйте ссылку, только если получили её от этого человека сами: ваши скриншоты будут зашифрованы для него.</translation>
    </message>
    <message>
        <source>You already send edits to %@ with a different key. If you did not expect a new link from them, cancel.</source>
        <translation>Вы уже отправляете правки получателю %@ с другим ключом. Если вы не ждали от него новой ссылки, отмените.</translation>
    </message>
    <message>
        <source>Tolvan switches to Review; your Build settings stay as they are.</source>
        <translation>Tolvan перейдёт в режим проверки; настройки режима разработки останутся как есть.</translation>
    </message>
    <message>
        <source>Send your edits to %@?</source>
        <translation>Отправлять правки получателю %@?</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Edits now go to %@ · %@</source>
        <translation>Правки теперь уходят: %@ · %@</translation>
    </message>
    <message>
        <source>Paste the invite link</source>
        <translation>Вставьте ссылку-приглашение</translation>
    </message>
    <message>
        <source>The person whose work you check makes it in their Tolvan and sends it to you.</source>
        <translation>Её создаёт в своём Tolvan человек, чью работу вы проверяете, и присылает вам.</translation>
    </message>
    <message>
        <source>Project name</source>
        <translation>Название проекта</translation>
    </message>
    <message>
        <source>For</source>
        <translation>Для кого</translation>
    </message>
    <message>
        <source>Someone new</source>
        <translation>Новый человек</translation>
    </message>
    <message>
        <source>%@ — already reviews</source>
        <translation>%@ — уже проверяет</translation>
    </message>
    <message>
        <source>Invite a reviewer</source>
        <translation>Пригласить проверяющего</translation>
    </message>
    <message>
        <source>The reviewer sees this name when they open the link.</source>
        <translation>Проверяющий увидит это название, когда откроет ссылку.</translation>
    </message>
    <message>
        <source>Make the link</source>
        <translation>Создать ссылку</translation>
    </message>
    <message>
        <source>Edits from this link arrive on this computer — %@ — while Tolvan runs on it.</source>
        <translation>Правки по этой ссылке приходят на этот компьютер — %@ — пока на нём работает Tolvan.</translation>
    </message>
    <message>
        <source>this computer</source>
        <translation>этот компьютер</translation>
    </message>
    <message>
        <source>Tolvan could not reach its mailbox just now: the link starts working once this computer is back online.</source>
        <translation>Tolvan сейчас не смог связаться со своим почтовым ящиком: ссылка заработает, когда этот компьютер снова будет в сети.</translation>
    </message>
    <message>
        <source>Invite link copied</source>
        <translation>Ссылка-приглашение скопирована</translation>
    </message>
    <message>
        <source>Invites and edits travel between computers through a mailbox service, and this Tolvan is not set up with one. The link for «%@» is copied all the same: a reviewer can add it in their Tolvan, but until there is a mailbox service their edits reach you only as a file they send you.</source>
        <translation>Приглашения и правки идут между компьютерами через почтовый сервис, а этот Tolvan к нему не подключён. Ссылка для «%@» всё равно скопирована: проверяющий может добавить её в свой Tolvan, но пока почтового сервиса нет, его правки дойдут до вас только файлом, который он вам пришлёт.</translation>
    </message>
    <message>
        <source>To get one: in Tolvan&apos;s source folder, make mailbox builds and starts the mailbox service. Then start Tolvan with the variable TOLVAN_MAILBOX_URL set to the service&apos;s address (ending in /v1), or build Tolvan with the option -DTOLVAN_MAILBOX_URL set to that address.</source>
        <translation>Как его получить: в папке с исходным кодом Tolvan команда make mailbox собирает и запускает почтовый сервис. Затем запустите Tolvan с переменной TOLVAN_MAILBOX_URL, равной адресу сервиса (он оканчивается на /v1), или соберите Tolvan с параметром -DTOLVAN_MAILBOX_URL, равным этому адресу.</translation>
    </message>
    <message>
        <source>Review mode needs a mailbox service</source>
        <translation>Для режима проверки нужен почтовый сервис</translation>
    </message>
    <message>
        <source>Send this link to the person who will check «%@», in a messenger such as Telegram or by mail. They copy it and add it in Tolvan on their computer: Review in the Tolvan menu, then “Add an invite…”. From then on the edits they send come to you. One link is for one person and works for 30 days until it is first used.</source>
        <translation>Отправьте эту ссылку человеку, который будет проверять «%@», в мессенджере, например в Telegram, или по почте. Он скопирует её и добавит в Tolvan на своём компьютере: «Проверка» в меню Tolvan, затем «Добавить приглашение…». С этого момента правки, которые он отправит, будут приходить вам. Одна ссылка — для одного человека; она действует 30 дней до первого использования.</translation>
    </message>
    <message>
        <source>A short invite link is opened through a mailbox service, and the address in TOLVAN_MAILBOX_URL cannot be used: only https, or plain http to this computer.</source>
        <translation>Короткая ссылка-приглашение открывается через почтовый сервис, а адрес в TOLVAN_MAILBOX_URL использовать нельзя: годится только https или обычный http к этому компьютеру.</translation>
    </message>
    <message>
        <source>A short invite link is opened through a mailbox service, and this Tolvan is not set up with one: the variable TOLVAN_MAILBOX_URL is not set where it started.</source>
        <translation>Короткая ссылка-приглашение открывается через почтовый сервис, а у этого Tolvan он не настроен: там, где он запущен, переменная TOLVAN_MAILBOX_URL не задана.</translation>
    </message>
    <message>
        <source>Quit Tolvan and start it with TOLVAN_MAILBOX_URL set to the service&apos;s address (ending in /v1), then open the link again. A variable set in a terminal reaches only what starts from that terminal, not a Tolvan a browser starts.</source>
        <translation>Закройте Tolvan и запустите его с переменной TOLVAN_MAILBOX_URL, равной адресу сервиса (он оканчивается на /v1), затем откройте ссылку снова. Переменная, заданная в терминале, действует только на то, что запущено из этого терминала, но не на Tolvan, запущенный браузером.</translation>
    </message>
</context>
<context>
    <name>tolvan::ReviewersPage</name>
    <message>
        <source>Reviewer</source>
        <translation>Проверяющий</translation>
    </message>
    <message>
        <source>Their link for this project</source>
        <translation>Его ссылка для этого проекта</translation>
    </message>
    <message>
        <source>Sends edits</source>
        <translation>Присылает правки</translation>
    </message>
    <message>
        <source>key </source>
        <translation>ключ </translation>
    </message>
    <message>
        <source>Works until %@</source>
        <translation>Действует до %@</translation>
    </message>
    <message>
        <source>Reviewers</source>
        <translation>Проверяющие</translation>
    </message>
    <message>
        <source>Revoke unopened links</source>
        <translation>Отозвать неоткрытые ссылки</translation>
    </message>
    <message>
        <source>People and links</source>
        <translation>Люди и ссылки</translation>
    </message>
    <message>
        <source>People who send edits: %d · links not opened yet: %d</source>
        <translation>Присылают правки: %d · ещё не открыты ссылок: %d</translation>
    </message>
    <message>
        <source>Edits in the agent</source>
        <translation>Правки у агента</translation>
    </message>
    <message>
        <source>The agent assesses each edit</source>
        <translation>Агент оценивает каждую правку</translation>
    </message>
    <message>
        <source>With /fixes the agent says which edits are worth doing and why. Off — it only retells them, fewer tokens.</source>
        <translation>С /fixes агент говорит, какие правки стоит делать и почему. Выключено — только пересказывает их, меньше токенов.</translation>
    </message>
    <message>
        <source>Projects</source>
        <translation>Проекты</translation>
    </message>
    <message>
        <source>No invites yet</source>
        <translation>Приглашений пока нет</translation>
    </message>
    <message>
        <source>Menu → Edits → Invite a reviewer… makes a link for the current project.</source>
        <translation>Меню → Правки → Пригласить проверяющего… создаёт ссылку для текущего проекта.</translation>
    </message>
    <message>
        <source>Edits arrive on this computer while Tolvan runs on it.</source>
        <translation>Правки приходят на этот компьютер, пока на нём работает Tolvan.</translation>
    </message>
    <message>
        <source>Edit…</source>
        <translation>Изменить…</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Отозвать</translation>
    </message>
    <message>
        <source>A link nobody has opened yet</source>
        <translation>Ссылка, которую ещё никто не открыл</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>No role</source>
        <translation>Без роли</translation>
    </message>
    <message>
        <source>They sign as “%@”. Your name for them and their role go to your agent with their edits.</source>
        <translation>Он подписывается как «%@». Ваше имя для него и его роль уходят вашему агенту вместе с его правками.</translation>
    </message>
    <message>
        <source>Your name for them and their role go to your agent with their edits.</source>
        <translation>Ваше имя для него и его роль уходят вашему агенту вместе с его правками.</translation>
    </message>
    <message>
        <source>Who is this reviewer to you?</source>
        <translation>Кто для вас этот проверяющий?</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Edits from %@ will no longer arrive.</source>
        <translation>Правки от %@ больше не будут приходить.</translation>
    </message>
    <message>
        <source>The link stops working.</source>
        <translation>Ссылка перестанет работать.</translation>
    </message>
    <message>
        <source>Revoke this invite?</source>
        <translation>Отозвать это приглашение?</translation>
    </message>
    <message>
        <source>Revoke every link nobody has opened yet?</source>
        <translation>Отозвать все ссылки, которые ещё никто не открыл?</translation>
    </message>
    <message>
        <source>Those links stop working.</source>
        <translation>Эти ссылки перестанут работать.</translation>
    </message>
</context>
<context>
    <name>tolvan::SectionFacts</name>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n токен</numerusform>
            <numerusform>≈%n токена</numerusform>
            <numerusform>≈%n токенов</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n tokens</source>
        <translation>
            <numerusform>%n токен</numerusform>
            <numerusform>%n токена</numerusform>
            <numerusform>%n токенов</numerusform>
        </translation>
    </message>
    <message>
        <source>the pinned area is taken · with Shift — selection</source>
        <translation>снимок закреплённой области · с Shift — выделение</translation>
    </message>
    <message>
        <source>the pinned area is taken · with Alt — selection</source>
        <translation>снимок закреплённой области · с Alt — выделение</translation>
    </message>
    <message>
        <source>click without dragging — the window</source>
        <translation>щелчок без перетаскивания — окно</translation>
    </message>
    <message>
        <source>click without dragging — whole screen</source>
        <translation>щелчок без перетаскивания — весь экран</translation>
    </message>
</context>
<context>
    <name>tolvan::SendView</name>
    <message numerus="yes">
        <source>Tolvan hid %n spots that looked like keys or passwords.</source>
        <translation>
            <numerusform>Tolvan скрыл %n место, похожее на ключ или пароль.</numerusform>
            <numerusform>Tolvan скрыл %n места, похожие на ключи или пароли.</numerusform>
            <numerusform>Tolvan скрыл %n мест, похожих на ключи или пароли.</numerusform>
        </translation>
    </message>
    <message>
        <source>Window titles go with the screenshots; your home folder&apos;s name is replaced by ~.</source>
        <translation>Заголовки окон уходят со скриншотами; имя вашей домашней папки заменено на ~.</translation>
    </message>
    <message>
        <source>Window titles of apps other than browsers are left out.</source>
        <translation>Заголовки окон приложений, кроме браузеров, не передаются.</translation>
    </message>
    <message>
        <source>Look at the images yourself: the check helps notice, it can miss something.</source>
        <translation>Просмотрите изображения сами: проверка помогает заметить, но может что-то пропустить.</translation>
    </message>
    <message>
        <source>Review and send</source>
        <translation>Проверка и отправка</translation>
    </message>
    <message>
        <source>No recipient yet — ask for an invite link</source>
        <translation>Получателя пока нет — попросите ссылку-приглашение</translation>
    </message>
    <message>
        <source>To %@ · %@</source>
        <translation>Кому: %@ · %@</translation>
    </message>
    <message>
        <source>Key %@</source>
        <translation>Ключ %@</translation>
    </message>
    <message>
        <source>General comment</source>
        <translation>Общий комментарий</translation>
    </message>
    <message>
        <source>Optional — what the edits are about</source>
        <translation>Необязательно — о чём эти правки</translation>
    </message>
    <message>
        <source>Your name</source>
        <translation>Ваше имя</translation>
    </message>
    <message>
        <source>How the recipient will see you</source>
        <translation>Как вас увидит получатель</translation>
    </message>
    <message>
        <source>The whole page, with its parts framed</source>
        <translation>Вся страница, её части в рамках</translation>
    </message>
    <message>
        <source>The whole screen, with the areas framed</source>
        <translation>Весь экран, области в рамках</translation>
    </message>
    <message>
        <source>Shows the recipient where the areas are. It holds everything that was on your screen — remove it if something private is there.</source>
        <translation>Показывает получателю, где находятся области. На нём всё, что было на экране, — удалите его, если там есть что-то личное.</translation>
    </message>
    <message>
        <source>No note — what should change here?</source>
        <translation>Без заметки — что здесь изменить?</translation>
    </message>
    <message>
        <source>Remove this screenshot from the draft</source>
        <translation>Убрать этот скриншот из черновика</translation>
    </message>
    <message>
        <source>Note without a screenshot</source>
        <translation>Заметка без скриншота</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Убрать</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots. Check what goes: the notes can be changed, a screenshot can be removed.</source>
        <translation>
            <numerusform>%n скриншот. Проверьте, что уходит: заметки можно изменить, скриншот — убрать.</numerusform>
            <numerusform>%n скриншота. Проверьте, что уходит: заметки можно изменить, скриншот — убрать.</numerusform>
            <numerusform>%n скриншотов. Проверьте, что уходит: заметки можно изменить, скриншот — убрать.</numerusform>
        </translation>
    </message>
    <message>
        <source>Sealed so that only the recipient can open it, and delivered by Tolvan. If delivery fails, Tolvan offers to save it as a file.</source>
        <translation>Запечатано так, что открыть может только получатель, и доставляется через Tolvan. Если доставка не удастся, Tolvan предложит сохранить в файл.</translation>
    </message>
    <message>
        <source>Sealed so that only the recipient can open it. Until delivery through Tolvan is ready, the edits are saved as a file — send it in Telegram or by mail.</source>
        <translation>Запечатано так, что открыть может только получатель. Пока доставка через Tolvan не готова, правки сохраняются в файл — отправьте его в Telegram или по почте.</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Save as a file…</source>
        <translation>Сохранить в файл…</translation>
    </message>
</context>
<context>
    <name>tolvan::SettingsView</name>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Agent</source>
        <translation>Агент</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Клавиши</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Съёмка</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голос</translation>
    </message>
    <message>
        <source>Island</source>
        <translation>Остров</translation>
    </message>
    <message>
        <source>Reviewers</source>
        <translation>Проверяющие</translation>
    </message>
    <message>
        <source>Access and privacy</source>
        <translation>Доступ и конфиденциальность</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Статистика</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>A permission is missing</source>
        <translation>Не хватает разрешения</translation>
    </message>
</context>
<context>
    <name>tolvan::SettingsWindow</name>
    <message>
        <source>Tolvan Settings</source>
        <translation>Настройки Tolvan</translation>
    </message>
</context>
<context>
    <name>tolvan::StatisticsPage</name>
    <message>
        <source>Share…</source>
        <translation>Поделиться…</translation>
    </message>
    <message>
        <source>Copy picture</source>
        <translation>Скопировать картинку</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Период</translation>
    </message>
    <message>
        <source>Counted on this computer.</source>
        <translation>Подсчитано на этом компьютере.</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Поделиться</translation>
    </message>
    <message>
        <source>The picture holds only these numbers — paste it into Telegram or a chat.</source>
        <translation>На картинке только эти цифры — вставьте её в Telegram или в чат.</translation>
    </message>
    <message>
        <source>All Tolvan users</source>
        <translation>Все пользователи Tolvan</translation>
    </message>
    <message>
        <source>Share anonymous numbers</source>
        <translation>Передавать анонимные цифры</translation>
    </message>
    <message>
        <source>Once a day, five numbers for yesterday — screenshots, areas, characters said, tokens and time saved — go to the total of all users. Nothing else leaves this computer.</source>
        <translation>Раз в день пять цифр за вчера — скриншоты, области, надиктованные символы, сэкономленные токены и время — добавляются к общему итогу всех пользователей. Больше ничего не покидает этот компьютер.</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Скриншоты</translation>
    </message>
    <message>
        <source>Areas: %lld</source>
        <translation>Областей: %lld</translation>
    </message>
    <message>
        <source>Characters said</source>
        <translation>Символов надиктовано</translation>
    </message>
    <message>
        <source>Dictated into notes</source>
        <translation>Надиктовано в заметки</translation>
    </message>
    <message>
        <source>Tokens saved</source>
        <translation>Токенов сэкономлено</translation>
    </message>
    <message>
        <source>Against a picture of the whole screen, with the text and lines Tolvan adds</source>
        <translation>По сравнению с картинкой всего экрана, с текстом и линиями, которые добавляет Tolvan</translation>
    </message>
    <message>
        <source>Time saved</source>
        <translation>Времени сэкономлено</translation>
    </message>
    <message>
        <source>An estimate from what you did</source>
        <translation>Оценка по вашим действиям</translation>
    </message>
    <message>
        <source>Keys and passwords hidden</source>
        <translation>Ключей и паролей скрыто</translation>
    </message>
    <message>
        <source>Found on the screenshots and painted over before they left</source>
        <translation>Найдены на скриншотах и закрашены до отправки</translation>
    </message>
    <message>
        <source>Series sent to the agent</source>
        <translation>Серий отправлено агенту</translation>
    </message>
    <message>
        <source>Read by the agent with one command each</source>
        <translation>Агент прочитал каждую одной командой</translation>
    </message>
    <message>
        <source>Edits from reviewers</source>
        <translation>Правок от ревьюеров</translation>
    </message>
    <message>
        <source>Accepted into your projects</source>
        <translation>Принято в ваши проекты</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Скопировано</translation>
    </message>
</context>
<context>
    <name>tolvan::BoardView</name>
    <message>
        <source>Board</source>
        <translation>Доска</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Проект</translation>
    </message>
    <message>
        <source>Person</source>
        <translation>Человек</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Проверить сейчас</translation>
    </message>
    <message>
        <source>Invite a reviewer…</source>
        <translation>Пригласить ревьюера…</translation>
    </message>
    <message>
        <source>Inbox</source>
        <translation>Входящие</translation>
    </message>
    <message>
        <source>Inbox: %lld</source>
        <translation>Входящие: %lld</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Проверяю…</translation>
    </message>
    <message>
        <source>Declined: %lld</source>
        <translation>Отклонённые: %lld</translation>
    </message>
    <message>
        <source>The agent moves cards itself: /fixes marks an edit in work, then done with a line on what changed. The person who sent it has the last word: they accept it or send it back.</source>
        <translation>Агент сам переносит карточки: /fixes отмечает правку как «в работе», затем «готово» со строкой о том, что изменилось. Последнее слово за тем, кто прислал правку: он принимает её или возвращает.</translation>
    </message>
    <message>
        <source>Sent back: %@</source>
        <translation>Возвращено: %@</translation>
    </message>
    <message>
        <source>Sent back</source>
        <translation>Возвращено</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>Their Tolvan is older: they will not see this state.</source>
        <translation>У них старый Tolvan: это состояние они не увидят.</translation>
    </message>
    <message>
        <source>The invite was revoked: they will not see this state.</source>
        <translation>Приглашение отозвано: этого состояния они не увидят.</translation>
    </message>
    <message>
        <source>Open in the inbox</source>
        <translation>Открыть во входящих</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>Перенести в</translation>
    </message>
    <message>
        <source>Show the folder</source>
        <translation>Показать папку</translation>
    </message>
    <message>
        <source>Remove from the board</source>
        <translation>Убрать с доски</translation>
    </message>
    <message>
        <source>Nothing new</source>
        <translation>Ничего нового</translation>
    </message>
    <message>
        <source>New: %lld</source>
        <translation>Новых: %lld</translation>
    </message>
    <message>
        <source>New edits arrive here</source>
        <translation>Сюда приходят новые правки</translation>
    </message>
    <message>
        <source>Accepted, waiting for /fixes</source>
        <translation>Приняты, ждут /fixes</translation>
    </message>
    <message>
        <source>The agent is on it</source>
        <translation>Агент работает</translation>
    </message>
    <message>
        <source>Waiting for the sender to check</source>
        <translation>Ждут проверки отправителем</translation>
    </message>
    <message>
        <source>The sender accepted these</source>
        <translation>Отправитель их принял</translation>
    </message>
    <message numerus="yes">
        <source>%n screenshots · %@</source>
        <translation>
            <numerusform>%n скриншот · %@</numerusform>
            <numerusform>%n скриншота · %@</numerusform>
            <numerusform>%n скриншотов · %@</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>tolvan::CardDetailView</name>
    <message>
        <source>Sent back</source>
        <translation>Возвращено</translation>
    </message>
    <message>
        <source>What was done</source>
        <translation>Что сделано</translation>
    </message>
    <message>
        <source>What was asked</source>
        <translation>О чём просили</translation>
    </message>
    <message>
        <source>The edit&apos;s folder is not in the project any more.</source>
        <translation>Папки этой правки в проекте больше нет.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Show the folder</source>
        <translation>Показать папку</translation>
    </message>
    <message>
        <source>Move to</source>
        <translation>Перенести в</translation>
    </message>
</context>
<context>
    <name>tolvan::EditsActions</name>
    <message>
        <source>These edits cannot be opened</source>
        <translation>Эти правки нельзя открыть</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message numerus="yes">
        <source>Edits from %@: %n screenshots</source>
        <translation>
            <numerusform>Правки от %@: %n скриншот</numerusform>
            <numerusform>Правки от %@: %n скриншота</numerusform>
            <numerusform>Правки от %@: %n скриншотов</numerusform>
        </translation>
    </message>
    <message>
        <source>Choose the project buyers&apos; feedback on Tolvan goes into</source>
        <translation>Выберите проект для отзывов покупателей о Tolvan</translation>
    </message>
    <message>
        <source>Choose the project these edits are for</source>
        <translation>Выберите проект, к которому относятся эти правки</translation>
    </message>
    <message>
        <source>Choose</source>
        <translation>Выбрать</translation>
    </message>
    <message>
        <source>Accepted</source>
        <translation>Принято</translation>
    </message>
    <message>
        <source>Accepted. %@ is copied — paste it into your editor and press Return</source>
        <translation>Принято. %@ скопировано — вставьте в свой редактор и нажмите Return</translation>
    </message>
    <message>
        <source>Accepted. %@ is copied — paste it into %@ and press Return</source>
        <translation>Принято. %@ скопировано — вставьте в %@ и нажмите Return</translation>
    </message>
    <message>
        <source>Add %@ to %@?</source>
        <translation>Добавить %@ в %@?</translation>
    </message>
    <message>
        <source>Your agent then reads buyers&apos; feedback with one word, sums up what each asks for, and waits for your answer before changing anything. Tolvan writes %@.</source>
        <translation>Тогда агент читает отзывы покупателей по одному слову, кратко пересказывает, о чём просит каждый, и ждёт вашего ответа, прежде чем что-то менять. Tolvan запишет %@.</translation>
    </message>
    <message>
        <source>Your agent then reads these edits with one word, tells you what they ask for, and waits for your answer before changing anything. Tolvan writes %@.</source>
        <translation>Тогда агент читает эти правки по одному слову, рассказывает, о чём они просят, и ждёт вашего ответа, прежде чем что-то менять. Tolvan запишет %@.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Edits from %@ · part %lld of %lld</source>
        <translation>Правки от %@ · часть %lld из %lld</translation>
    </message>
    <message>
        <source>Edits from %@</source>
        <translation>Правки от %@</translation>
    </message>
    <message>
        <source>Could not make the picture for the chat.</source>
        <translation>Не удалось сделать картинку для чата.</translation>
    </message>
    <message>
        <source>Part %lld of %lld copied — paste it into the chat</source>
        <translation>Часть %lld из %lld скопирована — вставьте её в чат</translation>
    </message>
    <message>
        <source>Copied — paste it into the chat</source>
        <translation>Скопировано — вставьте в чат</translation>
    </message>
    <message>
        <source>Edits</source>
        <translation>Правки</translation>
    </message>
</context>
<context>
    <name>tolvan::InboxView</name>
    <message>
        <source>Edits come from another person: the agent treats them as a request and asks you before it changes anything.</source>
        <translation>Правки приходят от другого человека: агент считает их просьбой и спрашивает вас, прежде чем что-то менять.</translation>
    </message>
    <message>
        <source>No edits are waiting. When someone you invited sends edits, they appear here.</source>
        <translation>Правок нет. Когда приглашённый вами человек пришлёт правки, они появятся здесь.</translation>
    </message>
    <message>
        <source>Feedback from buyers</source>
        <translation>Отзывы покупателей</translation>
    </message>
    <message>
        <source>Sent by %@</source>
        <translation>Прислал(а) %@</translation>
    </message>
    <message>
        <source>Verified</source>
        <translation>Проверено</translation>
    </message>
    <message>
        <source>Not verified</source>
        <translation>Не проверено</translation>
    </message>
    <message>
        <source>No invite of this computer matches these edits. Accept them only if you know who sent them.</source>
        <translation>Ни одно приглашение с этого компьютера не подходит к этим правкам. Принимайте их, только если знаете, кто их прислал.</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Скрыть</translation>
    </message>
    <message>
        <source>Look</source>
        <translation>Посмотреть</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Убрать</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>Accept into %@</source>
        <translation>Принять в %@</translation>
    </message>
    <message>
        <source>Accept into a project…</source>
        <translation>Принять в проект…</translation>
    </message>
    <message>
        <source>Into the chat: part %lld of %lld</source>
        <translation>В чат: часть %lld из %lld</translation>
    </message>
    <message>
        <source>Into the chat</source>
        <translation>В чат</translation>
    </message>
    <message>
        <source>From the browser · turning the voice into text…</source>
        <translation>Из браузера · голос превращается в текст…</translation>
    </message>
    <message>
        <source>From the browser · the voice is text now</source>
        <translation>Из браузера · голос уже стал текстом</translation>
    </message>
    <message>
        <source>From the browser · the voice is not text yet: download the speech model in Settings → Voice</source>
        <translation>Из браузера · голос ещё не стал текстом: загрузите модель речи в Настройки → Голос</translation>
    </message>
    <message>
        <source>The whole page, with its parts framed</source>
        <translation>Вся страница, её части в рамках</translation>
    </message>
    <message>
        <source>The whole screen, with the areas framed</source>
        <translation>Весь экран, области в рамках</translation>
    </message>
    <message>
        <source>Note without a screenshot · after image %lld</source>
        <translation>Заметка без скриншота · после изображения %lld</translation>
    </message>
    <message>
        <source>Note without a screenshot</source>
        <translation>Заметка без скриншота</translation>
    </message>
    <message numerus="yes">
        <source>%n images</source>
        <translation>
            <numerusform>%n изображение</numerusform>
            <numerusform>%n изображения</numerusform>
            <numerusform>%n изображений</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n заметка</numerusform>
            <numerusform>%n заметки</numerusform>
            <numerusform>%n заметок</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>≈%n tokens</source>
        <translation>
            <numerusform>≈%n токен</numerusform>
            <numerusform>≈%n токена</numerusform>
            <numerusform>≈%n токенов</numerusform>
        </translation>
    </message>
    <message>
        <source>key %@</source>
        <translation>ключ %@</translation>
    </message>
</context>
<context>
    <name>tolvan::ShotList</name>
    <message>
        <source>No note</source>
        <translation>Без заметки</translation>
    </message>
    <message>
        <source>Open full size</source>
        <translation>Открыть в полном размере</translation>
    </message>
</context>
<context>
    <name>tolvan::Updates</name>
    <message>
        <source>Tolvan %1 is out.</source>
        <translation>Вышел Tolvan %1.</translation>
    </message>
    <message>
        <source>Tolvan is up to date.</source>
        <translation>У вас последняя версия Tolvan.</translation>
    </message>
    <message>
        <source>The update feed could not be read (code %1).</source>
        <translation>Не удалось прочитать ленту обновлений (код %1).</translation>
    </message>
    <message>
        <source>Tolvan %1 is out</source>
        <translation>Вышел Tolvan %1</translation>
    </message>
    <message>
        <source>Install it from the Tolvan menu</source>
        <translation>Установите его из меню Tolvan</translation>
    </message>
    <message>
        <source>Tolvan %1 is out — update from the Tolvan menu</source>
        <translation>Вышел Tolvan %1 — обновите его из меню Tolvan</translation>
    </message>
</context>
<context>
    <name>tolvan::VoicePage</name>
    <message>
        <source>With a single-tap screenshot key, a tap finishes the shot — so the microphone turns on as soon as you start selecting.</source>
        <translation>Когда скриншот делается одним нажатием, нажатие завершает снимок — поэтому микрофон включается, как только вы начинаете выделять.</translation>
    </message>
    <message>
        <source>Voice notes</source>
        <translation>Голосовые заметки</translation>
    </message>
    <message>
        <source>Speech model</source>
        <translation>Модель речи</translation>
    </message>
    <message>
        <source>Whisper large-v3 turbo · works offline, audio never leaves this computer</source>
        <translation>Whisper large-v3 turbo · работает без интернета, звук не покидает этот компьютер</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Микрофон</translation>
    </message>
    <message>
        <source>Dictate notes while selecting areas</source>
        <translation>Диктовать заметки во время выделения областей</translation>
    </message>
    <message>
        <source>Dictation language</source>
        <translation>Язык диктовки</translation>
    </message>
    <message>
        <source>Turns on with one tap of %1</source>
        <translation>Включается одним нажатием %1</translation>
    </message>
    <message>
        <source>Turns on as soon as I start selecting</source>
        <translation>Включается, как только я начинаю выделять</translation>
    </message>
    <message>
        <source>Download (%1 MB)</source>
        <translation>Скачать (%1 МБ)</translation>
    </message>
    <message>
        <source>Takes about %1 MB on disk</source>
        <translation>Занимает около %1 МБ на диске</translation>
    </message>
    <message>
        <source>Getting ready…</source>
        <translation>Подготовка…</translation>
    </message>
    <message>
        <source>The first time on this computer it takes up to a few minutes. Keep Tolvan open meanwhile.</source>
        <translation>В первый раз на этом компьютере это занимает до нескольких минут. Пока не закрывайте Tolvan.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Frees about %1 MB; dictation asks for the download again</source>
        <translation>Освободит около %1 МБ; для диктовки модель придётся скачать снова</translation>
    </message>
    <message>
        <source>Retry download</source>
        <translation>Скачать ещё раз</translation>
    </message>
</context>
<context>
    <name>tolvan::VoiceTexts</name>
    <message>
        <source>The voice model is downloading — type the note meanwhile</source>
        <translation>Модель речи скачивается — пока напишите заметку текстом</translation>
    </message>
    <message>
        <source>Voice in a minute or two — type the note meanwhile</source>
        <translation>Голос заработает через минуту-другую — пока напишите заметку текстом</translation>
    </message>
    <message>
        <source>What&apos;s wrong here? Optional</source>
        <translation>Что здесь не так? Необязательно</translation>
    </message>
    <message>
        <source>Voice: the speech model is downloading — %1 %. Meanwhile, type the note</source>
        <translation>Голос: модель речи скачивается — %1 %. Пока напишите заметку текстом</translation>
    </message>
    <message>
        <source>Start selecting an area, then speak</source>
        <translation>Начните выделять область и говорите</translation>
    </message>
    <message>
        <source>Microphone off — tap %1 once to talk</source>
        <translation>Микрофон выключен — нажмите %1 один раз, чтобы говорить</translation>
    </message>
    <message>
        <source>Select an area — then tap %1 to talk</source>
        <translation>Выделите область — затем нажмите %1, чтобы говорить</translation>
    </message>
    <message>
        <source>Voice: no microphone access — allow it in Tolvan Settings</source>
        <translation>Голос: нет доступа к микрофону — разрешите его в настройках Tolvan</translation>
    </message>
    <message>
        <source>Voice: speech model not downloaded — Tolvan Settings → Voice</source>
        <translation>Голос: модель речи не скачана — Tolvan: Настройки → Голос</translation>
    </message>
    <message>
        <source>Voice: speech recognition is getting ready after installing or updating Tolvan — usually up to a couple of minutes. Meanwhile, type the note</source>
        <translation>Голос: распознавание речи готовится после установки или обновления Tolvan — обычно до пары минут. Пока напишите заметку текстом</translation>
    </message>
    <message>
        <source>Speak — the text goes into the selected area</source>
        <translation>Говорите — текст попадёт в выделенную область</translation>
    </message>
    <message>
        <source>Speak — the text goes into the selected area · %1 — microphone off</source>
        <translation>Говорите — текст попадёт в выделенную область · %1 — выключить микрофон</translation>
    </message>
    <message>
        <source>Listening…</source>
        <translation>Слушаю…</translation>
    </message>
    <message>
        <source>Transcribing…</source>
        <translation>Расшифровка…</translation>
    </message>
    <message>
        <source>Finishing the note…</source>
        <translation>Завершаю заметку…</translation>
    </message>
    <message>
        <source>Voice: error — see the log</source>
        <translation>Голос: ошибка — см. журнал</translation>
    </message>
</context>
<context>
    <name>tolvan::WelcomeWindow</name>
    <message>
        <source>Tolvan</source>
        <translation>Tolvan</translation>
    </message>
</context>
<context>
    <name>DeveloperFeedback</name>
    <message>
        <source>Selection and screenshots</source>
        <translation>Выделение и скриншоты</translation>
    </message>
    <message>
        <source>Marks</source>
        <translation>Метки</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голос</translation>
    </message>
    <message>
        <source>Notes without a screenshot</source>
        <translation>Заметки без скриншота</translation>
    </message>
    <message>
        <source>Whole page</source>
        <translation>Страница целиком</translation>
    </message>
    <message>
        <source>Pinned area</source>
        <translation>Закреплённая область</translation>
    </message>
    <message>
        <source>Hiding keys</source>
        <translation>Скрытие ключей</translation>
    </message>
    <message>
        <source>Agent and /tolvan</source>
        <translation>Агент и /tolvan</translation>
    </message>
    <message>
        <source>Ordinary chat</source>
        <translation>Обычный чат</translation>
    </message>
    <message>
        <source>Edits and reviewers</source>
        <translation>Правки и ревьюеры</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Something else</source>
        <translation>Другое</translation>
    </message>
    <message>
        <source>You have sent 10 messages today, the limit. Try again tomorrow.</source>
        <translation>Сегодня вы уже отправили 10 сообщений — это предел. Попробуйте завтра.</translation>
    </message>
</context>
<context>
    <name>tolvan::DeveloperFeedbackView</name>
    <message>
        <source>Feedback on Tolvan</source>
        <translation>Отзыв о Tolvan</translation>
    </message>
    <message>
        <source>Thank you! The developer got your feedback.</source>
        <translation>Спасибо! Разработчик получил ваш отзыв.</translation>
    </message>
    <message>
        <source>Tell the developer what to improve or what broke. Only the developer reads it.</source>
        <translation>Расскажите разработчику, что улучшить или что сломалось. Это читает только разработчик.</translation>
    </message>
    <message>
        <source>What would make Tolvan better for you? What got in the way?</source>
        <translation>Что сделало бы Tolvan лучше для вас? Что мешало?</translation>
    </message>
    <message>
        <source>What is it about? Optional, any number</source>
        <translation>О чём это? Необязательно, можно несколько</translation>
    </message>
    <message>
        <source>How to reach you (optional): mail or Telegram</source>
        <translation>Как с вами связаться (необязательно): почта или Telegram</translation>
    </message>
    <message>
        <source>Also sent: %@.</source>
        <translation>Также отправляется: %@.</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Dictate</source>
        <translation>Диктовать</translation>
    </message>
    <message>
        <source>Listening…</source>
        <translation>Слушаю…</translation>
    </message>
    <message>
        <source>Turning speech into text…</source>
        <translation>Превращаю речь в текст…</translation>
    </message>
</context>
<context>
    <name>tolvan::FeedbackVoice</name>
    <message>
        <source>The speech model is not downloaded: Settings → Voice.</source>
        <translation>Модель речи не загружена: Настройки → Голос.</translation>
    </message>
    <message>
        <source>Tolvan has no access to the microphone.</source>
        <translation>У Tolvan нет доступа к микрофону.</translation>
    </message>
</context>
<context>
    <name>tolvan::SendFooter</name>
    <message>
        <source>Sending…</source>
        <translation>Отправка…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
</TS>

// The default language. Every key lives here; other languages may leave keys out
// and fall back to these texts.
export const zhCN = {
  vault: {
    setup: {
      title: '选择项目文件夹',
      intro: '课程录音、字幕和笔记都会保存在这个文件夹里。',
      pathLabel: '文件夹路径',
      useDefault: '使用默认位置',
      pick: '选择文件夹',
      create: '创建并继续',
      ready: '项目文件夹已就绪',
    },
    error: {
      not_absolute: '请填写完整的文件夹路径',
      is_root: '不能直接使用磁盘根目录',
      not_a_directory: '该路径是文件，不是文件夹',
      not_writable: '没有此文件夹的写入权限',
      create_failed: '无法创建此文件夹',
      no_documents_dir: '找不到系统的“文档”文件夹',
      unknown: '无法访问此文件夹，请重新选择或稍后重试',
    },
  },
  settings: {
    general: {
      language: '界面语言',
    },
    asr: {
      providerName: {
        local: '离线识别（内置）',
      },
    },
    issue: {
      readFailed: '无法读取设置文件，可能有其他程序正在使用。暂时使用默认设置，更改不会被保存',
      unavailable: '后台服务没有响应，设置未能加载（{code}）。暂时使用默认设置，更改不会被保存。请重新启动 vorn',
      corrupt: '设置文件已损坏，已备份为 {file} 并恢复默认设置',
      corruptNoBackup: '设置文件已损坏且无法备份。暂时使用默认设置，更改不会被保存',
      newer: '设置文件来自更新版本的 vorn，暂时只读。请更新到最新版本',
      retry: '重新加载',
    },
    saveFailed: '无法保存设置',
  },
  duration: {
    seconds: '{n} 秒',
    minutes: '{n} 分钟',
    minutesSeconds: '{m} 分 {s} 秒',
    hours: '{n} 小时',
    hoursMinutes: '{h} 小时 {m} 分钟',
    days: '{n} 天',
    daysHours: '{d} 天 {h} 小时',
  },
  nav: {
    label: '主导航',
    live: '实时',
    library: '资料库',
    settings: '设置',
    account: '账户',
    ear: '提词',
    dev: '开发者',
    back: '后退',
    forward: '前进',
  },
  toast: {
    region: '通知',
    dismiss: '关闭通知',
  },
  undo: {
    done: '已撤销：{label}',
    failed: '无法撤销：{label}',
  },
  hotkeys: {
    conflict: '快捷键 {key}（{name}）已被其他程序占用',
    unavailable: '此系统无法使用全局快捷键',
    label: {
      toggle: '开始/暂停录制',
      mark: '标记当前时刻',
      floating: '显示/隐藏字幕窗口',
    },
  },
  tray: {
    tooltip: {
      idle: '{name} · 就绪',
      live: '{name} · 录制中',
      paused: '{name} · 已暂停',
      connecting: '{name} · 连接中…',
    },
    show: '打开主窗口',
    start: '开始录制',
    pause: '暂停录制',
    resume: '继续录制',
    floating: '字幕窗口',
    quit: '退出',
  },
  floating: {
    close: '关闭字幕窗口（不影响录制）',
  },
  update: {
    software: '软件更新',
    autoCheck: '自动检查',
    autoCheckHint: '在后台检查，有新版本时通知你。关闭后请手动检查',
  },
  live: {
    audioGap: '音频中断 · {duration}',
    backfillPending: '离线 {duration} · 正在补录',
    backfillDone: '已补录 · 离线 {duration}',
    speaker: '说话人 {n}',
    recovered: '已恢复 {count} 个未正常结束的录音（共 {minutes} 分钟），可在“最近”中找到',
    continue: '继续这段录音',
    error: {
      missingKey: '尚未设置语音识别 API 密钥',
      audio: '无法使用所选的音频设备',
      auth: '语音识别 API 密钥无效',
      quota: '语音识别额度不足或并发会话过多',
      network: '网络连接失败',
      protocol: '语音识别服务返回了无法读取的数据',
      unsupported: '此识别服务只能在桌面应用中使用',
      unknown: '语音识别出错',
    },
  },
  analysis: {
    title: '阶段重点',
  },
  record: {
    busy: '转写文件被其他程序占用（可能是 OneDrive、杀毒软件或预览窗格），正在自动重试',
    audioFailed: '无法保存原始音频（磁盘可能已满）。字幕和转写仍在记录',
    failed: '无法保存。请检查项目文件夹和磁盘空间',
  },
  official: {
    error: {
      authInvalid: '官方服务登录已失效（可能是账号在另一台电脑上登录了）。请在“账户”页退出登录后重新登录',
      authMissing: '尚未登录官方服务。请在“账户”页登录',
      userDisabled: '官方服务账号已被停用，请联系开发者',
      rateLimited: '请求太频繁，请稍后再试',
      asrBusy: '当前线路已满，请稍后重试',
      servicePaused: '官方服务暂停中，请稍后再试',
      modelNotAllowed: '官方服务不支持这个模型',
      requestTooLarge: '请求内容太长，官方服务拒绝了',
      upstream: '模型服务商暂时出错，请稍后再试',
      requestInvalid: '官方服务拒绝了这个请求（格式不对），请更新软件',
      requestDuplicate: '同一个请求还在处理中，请稍后再试',
      notFound: '官方服务不支持这个操作，请更新软件',
      internal: '官方服务内部出错，请稍后再试',
      clientOutdated: '这个版本的 vorn 太旧了，更新后才能继续使用官方服务',
      unreachable: '连不上官方服务（网络断开或服务器暂时不可用）',
      protocol: '官方服务返回了无法识别的数据',
      other: '官方服务出错',
      credentials: '无法读写系统凭据管理器里的官方服务登录凭据',
    },
  },
  // Names stored on disk: always these texts, whatever the interface language.
  mediaImport: {
    folder: '音视频转写',
  },
  knowledge: {
    recent: '最近',
  },
};

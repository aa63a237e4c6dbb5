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
};
